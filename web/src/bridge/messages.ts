// Texts of the page bootstrap.
export const bootMessages = {
  noRoot: 'Could not find root element to mount to',
  errorHeading: 'Application Error',
  errorBody:
    'To protect your data, the application has paused execution because an unexpected error occurred.',
  unknownError: 'Unknown error',
  reload: 'Reload Application',
  consoleUncaught: 'Uncaught error:',
  consoleUnhandled: 'Unhandled promise rejection:',
} as const;
