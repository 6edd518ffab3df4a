// What a text or alarm widget shows, read from its properties.

// The markdown of a text widget as plain lines: blank lines dropped, headings marked, links
// reduced to their text and emphasis marks removed.
export function markdownLines(markdown: string): { heading: boolean; text: string }[] {
  return markdown
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const heading = /^#{1,6} /.test(line);
      const body = (heading ? line.replace(/^#{1,6} /, '') : line)
        .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
        .replace(/\*\*|__|`/g, '');
      return { heading, text: body };
    });
}

// The region and name of an alarm ARN: arn:aws:cloudwatch:<region>:<account>:alarm:<name>.
export function alarmOfArn(arn: string): { region: string; name: string } {
  const parts = arn.split(':');
  return { region: parts[3] ?? '', name: parts.slice(6).join(':') };
}
