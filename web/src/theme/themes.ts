export interface ThemeInfo {
  id: string;
  label: string;
  detail: string;
}

export const themes: readonly ThemeInfo[] = [
  { id: 'graphite', label: 'Calderix Graphite', detail: 'Default' },
  { id: 'dark-modern', label: 'Dark Modern', detail: 'VS Code' },
  { id: 'one-dark', label: 'One Dark Pro', detail: 'Atom' },
  { id: 'dracula', label: 'Dracula', detail: 'Dracula' },
  { id: 'monokai', label: 'Monokai', detail: 'Sublime Text' },
  { id: 'nord', label: 'Nord', detail: 'Arctic Ice Studio' },
  { id: 'tokyo-night', label: 'Tokyo Night', detail: 'enkia' },
  { id: 'catppuccin-mocha', label: 'Catppuccin Mocha', detail: 'Catppuccin' },
  { id: 'github-dark', label: 'GitHub Dark', detail: 'GitHub' },
  { id: 'solarized-dark', label: 'Solarized Dark', detail: 'Ethan Schoonover' },
  { id: 'gruvbox-dark', label: 'Gruvbox Dark', detail: 'Pavel Pertsev' },
  { id: 'github-light', label: 'GitHub Light', detail: 'GitHub · light' },
];

export const DEFAULT_THEME = 'graphite';
export const THEME_KEY = 'calderix_theme';
export const THEME_EVENT = 'calderix-theme-change';
