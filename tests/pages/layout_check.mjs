// The layout check the page flows and the real-window smoke test share: run inside the page, it
// measures by box geometry, in CSS pixels of the page's own zoom, that every tab strip holds its
// tabs, every visible tab can be clicked, the main view keeps its minimum width and nothing
// pushes the window sideways. It answers a list of faults, each naming the box it found.

/** The page function; `root` is a selector of the area to check (the visible workspace host). */
export function layoutFaults(root = '.workspace-host:not([hidden])') {
  const MAIN_MIN = 320;
  const html = document.documentElement;
  // The page zooms either natively (the desktop host) or by CSS zoom on the root element; in the
  // latter case boxes come in window pixels and are scaled back here.
  const cssZoom = parseFloat(getComputedStyle(html).zoom) || 1;
  const px = (n) => n / cssZoom;
  const viewWidth = px(window.innerWidth);
  const faults = [];
  const name = (el) => {
    const label = el.getAttribute('aria-label');
    const cls = typeof el.className === 'string' && el.className ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
    return `${el.tagName.toLowerCase()}${cls}${label ? `[aria-label="${label}"]` : ''}`;
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  const boxText = (r) => `${Math.round(px(r.x))},${Math.round(px(r.y))} ${Math.round(px(r.width))}x${Math.round(px(r.height))}`;

  const area = document.querySelector(root);
  if (!area) return [`no element ${root}`];

  for (const strip of area.querySelectorAll('[role="tablist"]')) {
    if (!shown(strip)) continue;
    const sr = strip.getBoundingClientRect();
    const tabs = [...strip.querySelectorAll('[role="tab"]')].filter(shown);
    const tallest = Math.max(0, ...tabs.map((t) => t.getBoundingClientRect().height));
    if (tabs.length === 0 || sr.height + 1 < tallest || px(sr.height) < 16) {
      faults.push(`tab strip ${name(strip)} at ${boxText(sr)} is shorter than its tabs (${Math.round(px(tallest))} px)`);
      continue;
    }
    for (const tab of tabs) {
      const r = tab.getBoundingClientRect();
      const cx = r.x + r.width / 2;
      const cy = r.y + r.height / 2;
      // Tabs scrolled out of the strip's view are not visible ones.
      if (cx < sr.left || cx > sr.right || cx < 0 || cx > window.innerWidth || cy > window.innerHeight) continue;
      const hit = document.elementFromPoint(cx, cy);
      if (!hit || !(hit === tab || tab.contains(hit))) {
        faults.push(`tab ${name(tab)} "${tab.textContent.trim()}" at ${boxText(r)} is covered by ${hit ? name(hit) : 'nothing'}`);
      }
    }
  }

  for (const main of area.querySelectorAll('.split-pane__main')) {
    if (!shown(main)) continue;
    const r = main.getBoundingClientRect();
    if (px(r.width) + 0.5 < MAIN_MIN) faults.push(`main view ${name(main)} at ${boxText(r)} is narrower than ${MAIN_MIN} px`);
  }

  // Nothing scrolls the window sideways: the frame's own boxes hold their content, and no box
  // outside a scrolling container reaches past the window's right edge.
  for (const el of [html, document.body, ...document.querySelectorAll('#root, .app, .app__body, .app__main, .app__area'), area]) {
    if (el.scrollWidth > el.clientWidth + 1) faults.push(`${name(el)} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
  }
  const clipped = (el) => {
    for (let p = el.parentElement; p && p !== area.parentElement; p = p.parentElement) {
      const o = getComputedStyle(p).overflowX;
      if (o !== 'visible') return true;
    }
    return false;
  };
  let reported = 0;
  for (const el of area.querySelectorAll('*')) {
    if (reported >= 5) break;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || px(r.right) <= viewWidth + 1) continue;
    if (!shown(el) || clipped(el)) continue;
    faults.push(`${name(el)} at ${boxText(r)} reaches past the window's right edge (${Math.round(viewWidth)} px)`);
    reported += 1;
  }
  return faults;
}
