import type { Tone } from '../kit/tone';

const STATES: Record<string, { word: string; tone: Tone }> = {
  OK: { word: 'OK', tone: 'success' },
  ALARM: { word: 'In alarm', tone: 'danger' },
  INSUFFICIENT_DATA: { word: 'Insufficient data', tone: 'warning' },
};

export function alarmStateWord(state: string): string {
  return STATES[state]?.word ?? state;
}

export function alarmStateTone(state: string): Tone {
  return STATES[state]?.tone ?? 'neutral';
}

export const COMPARISON_SYMBOLS: Record<string, string> = {
  GreaterThanOrEqualToThreshold: '≥',
  GreaterThanThreshold: '>',
  LessThanThreshold: '<',
  LessThanOrEqualToThreshold: '≤',
  LessThanLowerOrGreaterThanUpperThreshold: 'outside band',
  LessThanLowerThreshold: 'below band',
  GreaterThanUpperThreshold: 'above band',
};

export function comparisonSymbol(operator: string): string {
  return COMPARISON_SYMBOLS[operator] ?? operator;
}
