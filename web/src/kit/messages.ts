export const kitMessages = {
  selectProfile: 'Select an AWS profile in the title bar.',
  defaultRegion: 'default region',
  cancel: 'Cancel',
  dismiss: 'Dismiss',
  closeDialog: 'Close dialog',
  selectPlaceholder: 'Select',
  loadingChart: 'Loading chart: ',
  filterOptions: 'Filter',
  noOptionMatch: 'Nothing matches the filter.',
} as const;
