// The update checker's sentences: what a failed check or installation tells the user, and where
// updates come from when the program does not fetch them itself.
export const updateMessages = {
  badSignature: 'The update failed its signature check and was not installed.',
  updatedByPackageManager: 'Calderix is updated by your package manager.',
  installedFromPackageFile: 'Installed from a package file: install a newer calderix package to update.',
  noUpdateChannel: 'This build has no update channel, so it does not look for updates.',
  cannotReplaceFiles: 'Calderix cannot replace its own files here. Install the update the way you installed Calderix.',
  noBuildForComputer: 'The new version has no build for this computer yet.',
  nothingPublished: 'No update has been published for this channel yet.',
  serverStatus: (status: string) => `The update server answered with an error (HTTP ${status}). Try again later.`,
  unreachable: 'Could not reach the update server. Check your connection and try again.',
  unexpected: 'The update server did not answer as expected. Try again later.',
};
