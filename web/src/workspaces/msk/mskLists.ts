// The row height the workspace's lists are laid out with until a row is measured: one line of
// the tables' text and its padding.
export const MSK_ROW = 28;
