/** Runs the action with the value and drops the focus when the action answers true. */
export async function submitAndBlur<T>(
  element: HTMLElement | null,
  value: T,
  action: (value: T) => boolean | Promise<boolean>,
): Promise<void> {
  if (await action(value)) element?.blur();
}
