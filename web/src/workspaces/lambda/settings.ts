import { readSetting } from '../../lib/storage';

export const LAMBDA_INSIGHTS_EXPANDED_KEY = 'calderix.lambda.insights.expanded';

/** Whether the Lambda insights section is open: only the stored "false" closes it. */
export function readLambdaInsightsExpanded(): boolean {
  return readSetting(LAMBDA_INSIGHTS_EXPANDED_KEY) !== 'false';
}
