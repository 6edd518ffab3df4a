// The workspace switch as the page benches time it: in the page, from the click on the rail to
// the painted frame with the workspace shown.

/**
 * Clicks a rail button in the page and answers the milliseconds until `ready` shows in a painted
 * frame: the render, style, layout and paint of the switch, without the driver's round trips.
 */
export function switchTo(page, id, ready) {
  return page.evaluate(({ id, ready }) => new Promise((resolve) => {
    const t0 = performance.now();
    document.querySelector(`.rail [data-service="${id}"]`).click();
    const check = () => {
      const el = document.querySelector(ready);
      if (el && el.closest('[hidden]') === null && el.getClientRects().length > 0) requestAnimationFrame(() => resolve(performance.now() - t0));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }), { id, ready });
}
