// Writes the reference colours of every scheme role for a set of seeds, all nine variants, light and
// dark, at standard contrast, as computed by the published colour utilities. Run through
// make_scheme_reference.sh; the output is committed, so the C++ tests need no JavaScript.
import * as mcu from '@material/material-color-utilities';

// Seeds spread over the hue circle (each hue band of the rotating variants is hit at least once), a
// few that stress the chroma search and the disliked-colour fix, and a grey.
const seeds = [
  0xffe53935, 0xffff5722, 0xffff9800, 0xffffeb3b, 0xff8bc34a, 0xff4caf50, 0xff009688, 0xff00bcd4,
  0xff2196f3, 0xff0000ff, 0xff3f51b5, 0xff6750a4, 0xff9c27b0, 0xffe91e63, 0xff795548, 0xff6b8e23,
  0xff9e9e9e,
];

const variants = [
  ['tonalSpot', mcu.SchemeTonalSpot], ['fidelity', mcu.SchemeFidelity],
  ['monochrome', mcu.SchemeMonochrome], ['neutral', mcu.SchemeNeutral],
  ['vibrant', mcu.SchemeVibrant], ['expressive', mcu.SchemeExpressive],
  ['content', mcu.SchemeContent], ['rainbow', mcu.SchemeRainbow],
  ['fruitSalad', mcu.SchemeFruitSalad],
];

// In the order of the C++ enumeration Role.
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'background', 'onBackground', 'surface', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'surfaceDim', 'surfaceBright', 'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest', 'inverseSurface', 'inverseOnSurface',
  'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
];

const hex = (argb) => '#' + (argb >>> 0).toString(16).padStart(8, '0').slice(2);

const lines = [];
for (const seed of seeds) {
  for (const [name, Scheme] of variants) {
    for (const dark of [false, true]) {
      const scheme = new Scheme(mcu.Hct.fromInt(seed), dark, 0.0);
      const colours = roles.map((role) => {
        const colour = mcu.MaterialDynamicColors[role];
        if (!colour) throw new Error('unknown role ' + role);
        return hex(colour.getArgb(scheme));
      });
      lines.push('    ' + JSON.stringify({seed: hex(seed), variant: name, dark, colours}));
    }
  }
}

process.stdout.write('{\n  "roles": ' + JSON.stringify(roles) + ',\n  "schemes": [\n' +
                     lines.join(',\n') + '\n  ]\n}\n');
