export type Tone = 'success' | 'warning' | 'danger' | 'info' | 'neutral' | 'muted';
export const TONES: readonly Tone[] = ['success', 'warning', 'danger', 'info', 'neutral', 'muted'];
