export { PermissionStatusButton } from './PermissionStatusButton';
export { PermissionsView } from './PermissionsView';
export { useDeniedText, usePermissionState, usePermissionEntry } from './hooks';
export { deniedText, deniedWorkspaces, permissionStore, permissionSummary, timeAgo, type DeniedEvent, type PermissionReport } from './permissions';
export { permissionMessages } from './messages';
