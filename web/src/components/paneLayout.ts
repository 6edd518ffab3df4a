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
  /**
   * The narrowest the main view may become, where a workspace's main view needs more than the
   * default: the resource list then gives way first, so the main view and the details both fit.
   */
  mainMin?: number;
}

export interface PaneLayout {
  leftDocked: boolean;
  rightDocked: boolean;
  leftWidth: number;
  rightWidth: number;
}

/** Which side panes dock at this width, and their widths kept within what the main view leaves. */
export function paneLayout({ width, left, right, leftWidth, rightWidth, mainMin = MAIN_MIN }: PaneLayoutInput): PaneLayout {
  const dockMin = mainMin + SIDE_MIN + SEPARATOR;
  let leftDocked = left && width >= dockMin;
  let rightDocked = right && width >= dockMin + (leftDocked ? SIDE_MIN + SEPARATOR : 0);
  if (mainMin > MAIN_MIN && leftDocked && rightDocked && width < SIDE_MIN + rightWidth + mainMin + 2 * SEPARATOR) {
    leftDocked = false;
    rightDocked = width >= dockMin;
  }
  const separators = (leftDocked ? SEPARATOR : 0) + (rightDocked ? SEPARATOR : 0);
  const clampSide = (w: number, other: number) => Math.max(SIDE_MIN, Math.min(w, Math.max(SIDE_MIN, width - other - mainMin - separators)));
  const lw = leftDocked ? clampSide(leftWidth, rightDocked ? rightWidth : 0) : leftWidth;
  const rw = rightDocked ? clampSide(rightWidth, leftDocked ? lw : 0) : rightWidth;
  return { leftDocked, rightDocked, leftWidth: lw, rightWidth: rw };
}
