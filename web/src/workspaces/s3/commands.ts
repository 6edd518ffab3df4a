import { invoke, invokeWithBody } from '../../bridge';
import type { BucketMappings, MappingTarget } from './mappingsModel';
import type { ListingEntry } from './s3Model';
import type { FolderTransferDone } from './transfersModel';

// The S3 workspace's commands. Every object command carries the account's profile and bucket.

export interface ObjectListing {
  success: boolean;
  message: string;
  objects: ListingEntry[];
  next_continuation_token?: string | null;
}

export interface ProfileBuckets {
  profile?: string;
  region: string;
  buckets: string[];
  /** Set when AWS's answer held names no bucket can have; they are left out. */
  note?: string;
}

export interface ObjectHead {
  [field: string]: unknown;
}

export interface Where {
  profile: string;
  bucket: string;
}

export const s3 = {
  listProfileBuckets: (profile: string) => invoke<ProfileBuckets>('list_aws_profile_buckets', { profile }),
  listObjects: (w: Where, prefix: string, continuationToken: string | null = null) =>
    invoke<ObjectListing>('list_objects', { ...w, prefix, ...(continuationToken ? { continuationToken } : {}) }),
  listObjectsRecursive: (w: Where, prefix: string, continuationToken: string | null, maxKeys: number) =>
    invoke<ObjectListing>('list_objects_recursive', { ...w, prefix, continuationToken, maxKeys }),
  searchObjects: (w: Where, query: string) => invoke<ListingEntry[]>('search_objects', { ...w, query, glob: false }),
  statObject: (w: Where, key: string) => invoke<{ key: string; size: number; last_modified: string } | null>('stat_object', { ...w, key }),
  headObject: (w: Where, key: string) => invoke<ObjectHead>('head_object', { ...w, key }),
  getFilePreview: (w: Where, key: string, maxBytes: number | null) => invoke<ArrayBuffer>('get_file_preview', { ...w, key, maxBytes }),
  getSignedUrl: (w: Where, key: string, expiresIn: number) => invoke<string>('get_signed_url', { ...w, key, expiresIn }),
  createFolder: (w: Where, folderPath: string) => invoke('create_folder', { ...w, folderPath }),
  deleteObject: (w: Where, key: string) => invoke('delete_object', { ...w, key }),
  renameObject: (w: Where, oldKey: string, newKey: string) => invoke('rename_object', { ...w, oldKey, newKey }),
  copyObjectFile: (profile: string, sourceBucket: string, sourceKey: string, destBucket: string, destKey: string) =>
    invoke('copy_object_file', { jobId: '', profile, sourceBucket, sourceKey, destBucket, destKey }),
  copyObjectsFolder: (profile: string, sourceBucket: string, sourcePrefix: string, destBucket: string, destPrefix: string) =>
    invoke('copy_objects_folder', { jobId: '', profile, sourceBucket, sourcePrefix, destBucket, destPrefix }),
  copyFileJob: (jobId: string, profile: string, sourceBucket: string, sourceKey: string, destBucket: string, destKey: string) =>
    invoke('copy_object_file', { jobId, profile, sourceBucket, sourceKey, destBucket, destKey }),
  copyFolderJob: (jobId: string, profile: string, sourceBucket: string, sourcePrefix: string, destBucket: string, destPrefix: string) =>
    invoke('copy_objects_folder', { jobId, profile, sourceBucket, sourcePrefix, destBucket, destPrefix }),
  streamTransferObject: (jobId: string, sProfile: string, sBucket: string, sKey: string, dProfile: string, dBucket: string, dKey: string) =>
    invoke('stream_transfer_object', { jobId, sProfile, sBucket, sKey, dProfile, dBucket, dKey }),
  streamTransferFolder: (jobId: string, sProfile: string, sBucket: string, sPrefix: string, dProfile: string, dBucket: string, dPrefix: string) =>
    invoke<FolderTransferDone>('stream_transfer_folder', { jobId, sProfile, sBucket, sPrefix, dProfile, dBucket, dPrefix }),
  uploadFile: (w: Where, key: string, body: Blob, contentType: string) => invokeWithBody<boolean>('upload_file', { ...w, key, contentType }, body),
  createMultipartUpload: (w: Where, key: string, contentType: string) => invoke<string>('create_multipart_upload', { ...w, key, contentType }),
  uploadPart: (w: Where, key: string, uploadId: string, partNumber: number, body: Blob) =>
    invokeWithBody<string>('upload_part', { ...w, key, uploadId, partNumber }, body),
  completeMultipartUpload: (w: Where, key: string, uploadId: string, parts: { e_tag: string; part_number: number }[]) =>
    invoke<boolean>('complete_multipart_upload', { ...w, key, uploadId, parts }),
  abortMultipartUpload: (w: Where, key: string, uploadId: string) => invoke<boolean>('abort_multipart_upload', { ...w, key, uploadId }),
  uploadPaths: (accountId: string, w: Where, prefix: string, paths: string[], names: string[] | null) =>
    invoke('upload_paths', { accountId, provider: 'aws', ...w, prefix, paths, ...(names ? { names } : {}), enableActivityLog: true }),
  downloadFileToPath: (w: Where, key: string, path: string) => invoke('download_file_to_path', { ...w, key, path }),
  compressObjects: (w: Where, keys: string[], prefix: string, format: 'zip' | 'tar.gz') =>
    invoke<string | boolean>('compress_objects', { bucket: w.bucket, keys, prefix, format, profile: w.profile }),
  copyObject: (w: Where, sourceKey: string, destKey: string, metadata: Record<string, string> | null) =>
    invoke<boolean>('copy_object', { ...w, sourceKey, destKey, metadata }),
  getFileContent: (w: Where, key: string) => invoke<string>('get_file_content', { ...w, key }),
  emptyTrash: (w: Where) => invoke<boolean>('delete_trash_folder', { ...w }),
  logActivity: (entry: Record<string, unknown>) => invoke<boolean>('log_activity_entry', entry),
  getBucketMappings: (profile: string, bucket: string, refresh: boolean) => invoke<BucketMappings>('get_s3_bucket_mappings', { profile, bucket, refresh }),
  describeMappingTarget: (profile: string, arn: string) => invoke<MappingTarget>('describe_mapping_target', { profile, arn }),
  openParquetPreview: (w: Where, key: string, requestId: string, limitBytes: number) => invoke('open_parquet_preview', { ...w, key, requestId, limitBytes }),
  cancelParquetPreview: (requestId: string) => invoke('cancel_parquet_preview', { requestId }),
  queryParquetPreview: (sessionId: string, query: unknown) => invoke('query_parquet_preview', { sessionId, query }),
  discoverParquetJsonKeys: (sessionId: string, source: string, path: string[]) => invoke('discover_parquet_json_keys', { sessionId, source, path }),
  closeParquetPreview: (sessionId: string) => invoke('close_parquet_preview', { sessionId }),
};
