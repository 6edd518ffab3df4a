export const MAIN_MIN = 320;
export const SIDE_MIN = 180;
export const SEPARATOR = 6;
export const DOCK_MIN = MAIN_MIN + SIDE_MIN + SEPARATOR; // 506

export interface PaneLayoutInput {
  width: number;
  left: boolean;
  right: boolean;
  leftWidth: number;
  rightWidth: number;
}

export interface PaneLayout {
  leftDocked: boolean;
  rightDocked: boolean;
  leftWidth: number;
  rightWidth: number;
}

/** Which side panes dock at this width, and their widths kept within what the main view leaves. */
export function paneLayout({ width, left, right, leftWidth, rightWidth }: PaneLayoutInput): PaneLayout {
  const leftDocked = left && width >= DOCK_MIN;
  const rightDocked = right && width >= DOCK_MIN + (leftDocked ? SIDE_MIN + SEPARATOR : 0);
  const separators = (leftDocked ? SEPARATOR : 0) + (rightDocked ? SEPARATOR : 0);
  const clampSide = (w: number, other: number) => Math.max(SIDE_MIN, Math.min(w, Math.max(SIDE_MIN, width - other - MAIN_MIN - separators)));
  const lw = leftDocked ? clampSide(leftWidth, rightDocked ? rightWidth : 0) : leftWidth;
  const rw = rightDocked ? clampSide(rightWidth, leftDocked ? lw : 0) : rightWidth;
  return { leftDocked, rightDocked, leftWidth: lw, rightWidth: rw };
}
