"""Lists the windows in the tree that `swaymsg -t get_tree` prints on stdin,
one line each, tab-separated: app id, title, floating or tiled, the size of
the window's own surface (WIDTHxHEIGHT) and its place on the output (X,Y)."""
import json
import sys


def views(node, floating=False):
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        yield node, floating
    for child in node.get("nodes", []):
        yield from views(child, floating)
    for child in node.get("floating_nodes", []):
        yield from views(child, True)


for view, floating in views(json.load(sys.stdin)):
    surface = view.get("geometry", {})
    place = view.get("rect", {})
    print("\t".join([
        str(view.get("app_id")), str(view.get("name")),
        "floating" if floating else "tiled",
        f"{surface.get('width')}x{surface.get('height')}",
        f"{place.get('x')},{place.get('y')}",
    ]))
