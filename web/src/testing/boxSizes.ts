// Sizes for element boxes, which happy-dom does not lay out. Test files share their worker's
// environment, so whatever one file puts on HTMLElement's prototype it must put back as it was:
// deleting a getter happy-dom itself defines would take it from every later file in the worker.

type Sizes = Record<string, (el: HTMLElement) => number>;

/** Gives the named box properties of every element a getter; the answer puts back what was there. */
export function sizeBoxes(sizes: Sizes): () => void {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  const saved = Object.keys(sizes).map((name) => [name, Object.getOwnPropertyDescriptor(proto, name)] as const);
  for (const [name, get] of Object.entries(sizes)) {
    Object.defineProperty(proto, name, { configurable: true, get(this: HTMLElement) { return get(this); } });
  }
  return () => {
    for (const [name, d] of saved.reverse()) {
      if (d) Object.defineProperty(proto, name, d);
      else delete proto[name];
    }
  };
}
