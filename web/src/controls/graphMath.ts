export interface GraphView {
  k: number;
  x: number;
  y: number;
}

/** Fits a drawing into its box with a 12-pixel margin, scale held between 0.25 and 1.1. */
export function fitView(boxW: number, boxH: number, width: number, height: number): GraphView {
  const k = Math.max(0.25, Math.min(1.1, Math.min((boxW - 24) / width, (boxH - 24) / height)));
  return { k, x: (boxW - width * k) / 2, y: Math.max(12, (boxH - height * k) / 2) };
}

/** Zooms by a factor about a point of the box, keeping that point where it is. */
export function zoomAbout(view: GraphView, factor: number, px: number, py: number): GraphView {
  const k = Math.max(0.2, Math.min(2.5, view.k * factor));
  const ratio = k / view.k;
  return { k, x: px - (px - view.x) * ratio, y: py - (py - view.y) * ratio };
}

/** Cuts a text to the width, with "…", at a fixed character width. */
export function cutText(text: string, width: number, characterWidth: number): string {
  if (text.length * characterWidth <= width) return text;
  return `${text.slice(0, Math.max(1, Math.floor(width / characterWidth) - 1))}…`;
}
