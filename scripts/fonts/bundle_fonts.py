#!/usr/bin/env python3
"""Builds the fonts shipped with the client from the Debian font packages, under the family names the
client's styles use: "Twemoji" (colour emoji), "JetBrainsMono" (monospace, the weights the styles use)
and "Icons" (the icon font; code point U+E900 is the default group icon, a globe).

Only the naming tables change (and one character mapping of the icon font); glyphs, outlines and
colour bitmaps are copied as they are. Runs at build time:

    bundle_fonts.py --out DIR --emoji NotoColorEmoji.ttf --mono-dir DIR --icons MaterialIcons-Regular.ttf
"""

import argparse
import os
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.otTables import Ligature

# The default group icon: the globe of the icon font ("public").
DEFAULT_ICON_CODE_POINT = 0xE900
DEFAULT_ICON_SOURCE = 0xE80B

MONO_WEIGHTS = ("Regular", "Medium", "Bold")


def rename(font, family, style):
    """Gives the font one family name (and the style) in every naming record Qt and the systems read."""
    name = font["name"]
    full = family if style == "Regular" else f"{family} {style}"
    postscript = f"{family}-{style}".replace(" ", "")
    # Legacy family/style (1/2) only know the four basic styles; others name the weight in the family.
    basic = style in ("Regular", "Bold", "Italic", "Bold Italic")
    legacy_family = family if basic else f"{family} {style}"
    legacy_style = style if basic else "Regular"
    for record_id in (16, 17, 21, 22):
        name.removeNames(nameID=record_id)
    values = {1: legacy_family, 2: legacy_style, 3: f"Varnel:{postscript}", 4: full, 6: postscript}
    if not basic:
        values[16] = family
        values[17] = style
    for record_id, text in values.items():
        name.removeNames(nameID=record_id)
        name.setName(text, record_id, 3, 1, 0x409)
        name.setName(text, record_id, 1, 0, 0)


def keep_emoji_selector(font):
    """Lets an emoji sequence with the emoji presentation selector (U+FE0F) stay in this font.

    The colour-emoji font maps no glyph to U+FE0F, so the text engine takes that one character from
    another font and the sequence breaks apart: a keycap such as 1 U+FE0F U+20E3 drew as three glyphs.
    An empty, zero-width glyph for the selector keeps the sequence together, and each keycap ligature
    gets a twin that includes it.
    """
    selector = "uniFE0F"
    order = list(font.getGlyphOrder())
    if selector in order:
        return
    # Appended last: every existing glyph keeps its index, so the colour bitmap tables stay valid.
    order.append(selector)
    font.setGlyphOrder(order)
    font["hmtx"][selector] = (0, 0)
    if "vmtx" in font:
        font["vmtx"][selector] = (0, 0)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[0xFE0F] = selector
    for lookup in font["GSUB"].table.LookupList.Lookup:
        if lookup.LookupType != 4:
            continue
        for subtable in lookup.SubTable:
            for first, ligatures in list(subtable.ligatures.items()):
                twins = []
                for ligature in ligatures:
                    if ligature.Component == ["uni20E3"]:
                        twin = Ligature()
                        twin.Component = [selector, "uni20E3"]
                        twin.LigGlyph = ligature.LigGlyph
                        twins.append(twin)
                # The longer sequence is tried first.
                if twins:
                    subtable.ligatures[first] = twins + ligatures


def save(font, path):
    tmp = path + ".tmp"
    font.save(tmp)
    os.replace(tmp, path)


def build(args):
    os.makedirs(args.out, exist_ok=True)

    # Lazy: the colour bitmaps (most of the file) are copied without being decoded.
    emoji = TTFont(args.emoji, lazy=True)
    rename(emoji, "Twemoji", "Regular")
    keep_emoji_selector(emoji)
    save(emoji, os.path.join(args.out, "Twemoji.ttf"))

    for weight in MONO_WEIGHTS:
        mono = TTFont(os.path.join(args.mono_dir, f"JetBrainsMono-{weight}.ttf"), lazy=True)
        rename(mono, "JetBrainsMono", weight)
        save(mono, os.path.join(args.out, f"JetBrainsMono-{weight}.ttf"))

    icons = TTFont(args.icons)
    rename(icons, "Icons", "Regular")
    for table in icons["cmap"].tables:
        if table.isUnicode() and DEFAULT_ICON_SOURCE in table.cmap:
            table.cmap[DEFAULT_ICON_CODE_POINT] = table.cmap[DEFAULT_ICON_SOURCE]
    save(icons, os.path.join(args.out, "Icons.ttf"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--emoji", required=True)
    parser.add_argument("--mono-dir", required=True)
    parser.add_argument("--icons", required=True)
    build(parser.parse_args())
    return 0


if __name__ == "__main__":
    sys.exit(main())
