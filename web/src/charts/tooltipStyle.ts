/**
 * The box of a chart's hover tooltip in the theme's colours. The chart library's own box is white,
 * and its text takes the page's colour, which in a dark theme is near white too.
 */
export const TOOLTIP_STYLE = { background: 'var(--bg-overlay)', border: '1px solid var(--border-secondary)', borderRadius: 6, fontSize: 11 };

/**
 * Its values in the text colour: by default each takes its series' colour, which as text on the
 * box can fall under 4.5:1 (the accent is 3.75:1). Each value is named, so the name tells the series.
 */
export const TOOLTIP_ITEM_STYLE = { color: 'var(--text-primary)' };

/**
 * For charts of several series told apart by colour (the metric charts): the values stay in the
 * text colour and each line opens with a swatch in its series' colour. The chart library gives
 * each line its series' colour, which the swatch takes; the line's texts take the text colour.
 */
export const SWATCH_TOOLTIP_CLASS = 'chart-tooltip--swatches';
