// What the page frame shares with the workspace modules.
export { useWorkspaceActive, useOpenRequest, type WorkspaceProps, type WorkspaceContextValue } from './workspaceContext';
export { serviceCatalogue } from './catalogue';
export { regionOptions, regionGroups } from '../lib/regions';
export { S3LinkText, useS3Links } from '../kit/S3LinkText';
export { useToast } from './Toasts';
export { useResourceRoute } from '../tabs/SplitHost';
export { useOpenIn } from '../tabs/openIn';
