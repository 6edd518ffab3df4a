import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '../testing/render';
import { VisibleText } from './VisibleText';

afterEach(cleanup);

describe('outside text drawn with its marks apart', () => {
  it.each<[string, { lines?: boolean; segment?: boolean }, string, string[]]>([
    ['plain', {}, 'plain', []],
    ['invoice\u202Efdp.exe', {}, 'invoice⟨RLO⟩fdp.exe', ['⟨RLO⟩']],
    ['\u001b[31mred\u001b[0m', {}, 'ESC[31mredESC[0m', ['ESC', 'ESC']],
    ['bell\u0007\u007f', {}, 'bellBELDEL', ['BEL', 'DEL']],
    ['a\n\tb', { lines: true }, 'a\n\tb', []],
    ['a\nb', {}, 'aLFb', ['LF']],
    ['..', { segment: true }, '“..”', []],
    ['<b>x</b>', {}, '<b>x</b>', []],
  ])('%j', async (text, options, content, marks) => {
    const host = await render(<span data-probe><VisibleText text={text} {...options} /></span>);
    const probe = host.querySelector('[data-probe]') as HTMLElement;
    expect(probe.textContent).toBe(content);
    expect([...probe.querySelectorAll('.text-mark')].map((m) => m.textContent)).toEqual(marks);
    expect(probe.querySelectorAll('b').length).toBe(0);
  });
});
