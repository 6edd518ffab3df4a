import { invoke } from '../../bridge';

// The S3 workspace's commands.

export const s3 = {
  listProfileBuckets: (profile: string) => invoke('list_aws_profile_buckets', { profile }),
};
