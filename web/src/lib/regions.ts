export interface RegionOption {
  value: string;
  label: string;
  detail: string;
  group: string;
}

export const regionGroups: readonly { group: string; regions: readonly [string, string][] }[] = [
  { group: 'United States', regions: [['us-east-1', 'N. Virginia'], ['us-east-2', 'Ohio'], ['us-west-1', 'N. California'], ['us-west-2', 'Oregon']] },
  {
    group: 'Asia Pacific',
    regions: [
      ['ap-east-1', 'Hong Kong'], ['ap-south-2', 'Hyderabad'], ['ap-southeast-3', 'Jakarta'], ['ap-southeast-5', 'Malaysia'],
      ['ap-southeast-4', 'Melbourne'], ['ap-south-1', 'Mumbai'], ['ap-southeast-6', 'New Zealand'], ['ap-northeast-3', 'Osaka'],
      ['ap-northeast-2', 'Seoul'], ['ap-southeast-1', 'Singapore'], ['ap-southeast-2', 'Sydney'], ['ap-east-2', 'Taipei'],
      ['ap-southeast-7', 'Thailand'], ['ap-northeast-1', 'Tokyo'],
    ],
  },
  { group: 'Canada', regions: [['ca-central-1', 'Central'], ['ca-west-1', 'Calgary']] },
  {
    group: 'Europe',
    regions: [
      ['eu-central-1', 'Frankfurt'], ['eu-west-1', 'Ireland'], ['eu-west-2', 'London'], ['eu-south-1', 'Milan'],
      ['eu-west-3', 'Paris'], ['eu-south-2', 'Spain'], ['eu-north-1', 'Stockholm'], ['eu-central-2', 'Zurich'],
    ],
  },
  { group: 'South America', regions: [['sa-east-1', 'São Paulo']] },
  { group: 'Mexico', regions: [['mx-central-1', 'Central']] },
  { group: 'Middle East', regions: [['me-south-1', 'Bahrain'], ['me-central-1', 'UAE']] },
  { group: 'Israel', regions: [['il-central-1', 'Tel Aviv']] },
  { group: 'Africa', regions: [['af-south-1', 'Cape Town']] },
  { group: 'AWS GovCloud (US)', regions: [['us-gov-east-1', 'US-East'], ['us-gov-west-1', 'US-West']] },
];

export function regionOptions(exclude: readonly string[] = []): RegionOption[] {
  const skip = new Set(exclude);
  return regionGroups.flatMap(({ group, regions }) =>
    regions.filter(([code]) => !skip.has(code)).map(([code, place]) => ({ value: code, label: code, detail: place, group })),
  );
}
