export {
  checkForUpdates,
  closeUpdateDialog,
  installUpdate,
  isBetaVersion,
  isUpdateReady,
  loadUpdateChannel,
  openUpdateDialog,
  updateErrorText,
  useUpdateState,
  type UpdateInfo,
  type UpdateState,
} from './updateStore';
export { UpdateButton } from './UpdateButton';
export { UpdateDialog } from './UpdateDialog';
