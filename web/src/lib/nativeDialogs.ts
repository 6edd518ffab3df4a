import { invoke } from '../bridge';

// The shell's native file dialogs. Each answers the chosen path, or null when the user cancelled.

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface FileDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export const chooseFile = (options: FileDialogOptions = {}) =>
  invoke<string | null>('plugin:dialog|open', { options: { ...options, multiple: false } });

/** Several files at once: their paths, or null when the user cancelled. */
export const chooseFiles = (options: FileDialogOptions = {}) =>
  invoke<string[] | null>('plugin:dialog|open', { options: { ...options, multiple: true } });

export const chooseFolder = (options: Omit<FileDialogOptions, 'filters'> = {}) =>
  invoke<string | null>('plugin:dialog|open', { options: { ...options, directory: true, multiple: false } });

export const chooseSavePath = (options: FileDialogOptions = {}) => invoke<string | null>('plugin:dialog|save', { options });
