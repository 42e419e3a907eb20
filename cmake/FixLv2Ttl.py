#!/usr/bin/env python3
"""Corrects the LV2 description the framework's helper writes (dsp.ttl) in place.

- Choices: the helper writes their scale points on a 0..1 scale while their range is 0..N-1,
  so a host puts the labels at the wrong values. They get the values 0..N-1 and the range
  atom:Int; switches get atom:Bool (hosts draw a toggle); the integer parameters named with
  --integer get atom:Int and lv2:integer.
- The maintainer's homepage and mailbox, empty (<>) unless given, and the version: the helper
  writes lv2:minorVersion and lv2:microVersion from the last two parts of the version, 0 and 0
  for 1.0.0, which marks a development build. They become 2 * (100 * major + minor) and
  2 * patch: even, so a release, and growing with every release. Hosts look for the version
  in manifest.ttl, so it is written there too.

Running it twice gives the same file.
"""
import argparse
import os
import re
import sys


def fix_parameter(name, body, integers):
    is_toggle = "lv2:toggled" in body
    is_choice = "lv2:enumeration" in body and not is_toggle
    if is_toggle:
        body = body.replace("rdfs:range atom:Float", "rdfs:range atom:Bool")
        body = body.replace("lv2:portProperty lv2:enumeration , lv2:toggled", "lv2:portProperty lv2:toggled")
    elif is_choice:
        values = [float(v) for v in re.findall(r"rdf:value ([-0-9.e]+) ;", body)]
        top = len(values) - 1
        if top > 0 and max(values) <= 1.0:
            index = iter(range(len(values)))
            body = re.sub(r"rdf:value [-0-9.e]+ ;", lambda m: "rdf:value %d ;" % next(index), body)
        body = body.replace("rdfs:range atom:Float", "rdfs:range atom:Int")
    elif name in integers:
        body = body.replace("rdfs:range atom:Float", "rdfs:range atom:Int")
        if "lv2:integer" not in body:
            body = body.rstrip() + " ;\n\tlv2:portProperty lv2:integer"
    return body


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("ttl")
    parser.add_argument("--version", required=True)
    parser.add_argument("--homepage", required=True)
    parser.add_argument("--email", required=True)
    parser.add_argument("--integer", action="append", default=[])
    args = parser.parse_args()

    with open(args.ttl, encoding="utf-8") as f:
        text = f.read()

    block = re.compile(r"^plug:(\w+)\n(\ta lv2:Parameter ;\n.*?) \.\n", re.S | re.M)
    text, count = block.subn(lambda m: "plug:%s\n%s .\n" % (m.group(1), fix_parameter(m.group(1), m.group(2), args.integer)), text)
    if count == 0:
        sys.exit("%s: no parameters found" % args.ttl)

    parts = [int(p) for p in (args.version.split(".") + ["0", "0"])[:3]]
    minor, micro = 2 * (100 * parts[0] + parts[1]), 2 * parts[2]
    text = re.sub(r"lv2:minorVersion \d+ ;", "lv2:minorVersion %d ;" % minor, text)
    text = re.sub(r"lv2:microVersion \d+ ;", "lv2:microVersion %d ;" % micro, text)
    text = re.sub(r"foaf:homepage <[^>]*> ;", "foaf:homepage <%s> ;" % args.homepage, text)
    text = re.sub(r"foaf:mbox <[^>]*> ;", "foaf:mbox <mailto:%s> ;" % args.email.removeprefix("mailto:"), text)
    if "doap:homepage" not in text:
        text = text.replace("\tdoap:maintainer [", "\tdoap:homepage <%s> ;\n\tdoap:maintainer [" % args.homepage, 1)

    with open(args.ttl, "w", encoding="utf-8") as f:
        f.write(text)

    manifest_path = os.path.join(os.path.dirname(args.ttl), "manifest.ttl")
    with open(manifest_path, encoding="utf-8") as f:
        manifest = f.read()
    manifest = re.sub(r"\tlv2:minorVersion \d+ ;\n\tlv2:microVersion \d+ ;\n", "", manifest)
    manifest, found = re.subn(r"(\ta lv2:Plugin ;\n)",
                              "\\1\tlv2:minorVersion %d ;\n\tlv2:microVersion %d ;\n" % (minor, micro), manifest, count=1)
    if found != 1:
        sys.exit("%s: no plug-in found" % manifest_path)
    with open(manifest_path, "w", encoding="utf-8") as f:
        f.write(manifest)


if __name__ == "__main__":
    main()
