"""The trace page of one run: one self-contained HTML file (no network, no
library), in which selecting a line of the output shows the frame that
wrote it, the object it ran for, the call stack, the objects alive, the
guide's reason for the line and the experiments that change it. Without
JavaScript every line's details stand in order after the output. Its data
is described at the top of render()."""

import html
import json
import re

STYLE = """
:root { --ink: #1f2328; --pale: #57606a; --line: #d0d7de; --mark: #fff3b0; --stack: #ddeeff;
        --focus: #0b5cad; font-family: DejaVu Sans, Verdana, Arial, sans-serif; color: var(--ink); }
body { margin: 0 auto; max-width: 1400px; padding: 0 12px 24px; line-height: 1.4; background: #fff; }
h1 { font-size: 1.3rem; } h2 { font-size: 1.05rem; margin: 0.6rem 0 0.3rem; }
h3 { font-size: 0.95rem; margin: 0.6rem 0 0.2rem; }
code, pre, .lines { font-family: DejaVu Sans Mono, Menlo, Consolas, monospace; font-size: 0.85rem; }
main { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1fr); gap: 16px;
       align-items: start; }
#output, #side { min-width: 0; }
.js #side { position: sticky; top: 0; max-height: 100vh; overflow-y: auto; }
#picture { grid-column: 1 / -1; overflow-x: auto; }
@media (max-width: 760px) {
  main { grid-template-columns: minmax(0, 1fr); }
  .js #side { position: static; max-height: none; overflow: visible; }
  .js #details { position: fixed; left: 0; right: 0; bottom: 0; max-height: 45vh;
                 overflow-y: auto; background: #fff; border-top: 2px solid var(--ink);
                 padding: 0 12px; z-index: 1; }
  .js body { padding-bottom: 47vh; }
}
.lines { list-style: none; margin: 0; padding: 0; }
.lines li { margin: 0; }
.lines a { display: block; padding: 1px 4px; color: var(--ink); text-decoration: none;
           white-space: pre-wrap; overflow-wrap: anywhere; border-left: 3px solid transparent; }
.lines a .n { display: inline-block; min-width: 2.5em; color: var(--pale); }
.lines a:hover { background: #f6f8fa; }
.lines a[aria-current="true"] { background: var(--mark); border-left-color: var(--ink); }
a:focus-visible, summary:focus-visible, abbr:focus-visible { outline: 3px solid var(--focus);
                                                             outline-offset: 1px; }
.noline { padding: 0 4px 0 3.2em; color: var(--pale); font-size: 0.8rem; font-style: italic; }
.detail { border: 1px solid var(--line); border-radius: 6px; padding: 4px 12px 8px;
          margin-bottom: 12px; }
.js .detail[hidden] { display: none; }
dl { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 2px 10px; margin: 0; }
dt { color: var(--pale); } dd { margin: 0; overflow-wrap: anywhere; }
abbr { text-decoration: underline dotted; cursor: help; }
.source { position: relative; margin: 0 0 10px; overflow-x: auto; border: 1px solid var(--line);
          border-radius: 6px; }
.source span { display: block; padding: 0 6px; white-space: pre; }
.source span.at { background: var(--mark); outline: 1px solid var(--ink); }
.source span.frame { background: var(--stack); }
.js .source { max-height: 40vh; overflow-y: auto; }
.js .file[hidden] { display: none; }
svg .selected-row { fill: var(--mark); }
svg rect.bar.selected-object { stroke: var(--ink); stroke-width: 2; }
"""

SCRIPT = """
(function () {
  var root = document.documentElement; root.className = 'js';
  var links = Array.prototype.slice.call(document.querySelectorAll('.lines a'));
  var details = document.querySelectorAll('.detail');
  var current = 0;
  function show(n, focus) {
    if (n < 1 || n > links.length) { return; }
    current = n;
    links.forEach(function (a) { a.setAttribute('aria-current', String(a.dataset.line == n)); });
    details.forEach(function (d) { d.hidden = d.dataset.line != n; });
    document.querySelectorAll('.source span.at, .source span.frame').forEach(function (s) {
      s.classList.remove('at'); s.classList.remove('frame'); });
    var shown = document.getElementById('detail-' + n);
    (JSON.parse(shown.dataset.frames) || []).forEach(function (id, i) {
      var s = document.getElementById(id);
      if (s) { s.classList.add(i === 0 ? 'at' : 'frame'); }
    });
    // The listing shows the file of the line's writer, scrolled to it.
    var at = document.querySelector('.source span.at');
    document.querySelectorAll('.file').forEach(function (f) {
      f.hidden = at ? !f.contains(at) : false; });
    if (at) { var pre = at.closest('pre'); pre.scrollTop = at.offsetTop - pre.clientHeight / 3; }
    document.querySelectorAll('svg .selected-row, svg .selected-object').forEach(function (e) {
      e.classList.remove('selected-row'); e.classList.remove('selected-object'); });
    document.querySelectorAll('svg [data-row="' + n + '"]').forEach(function (e) {
      e.classList.add('selected-row'); });
    (JSON.parse(shown.dataset.objects) || []).forEach(function (id) {
      document.querySelectorAll('svg [data-object="' + id + '"]').forEach(function (e) {
        e.classList.add('selected-object'); });
    });
    if (focus) { links[n - 1].focus(); }
  }
  links.forEach(function (a) {
    a.addEventListener('click', function (event) {
      event.preventDefault(); history.replaceState(null, '', '#line-' + a.dataset.line);
      show(Number(a.dataset.line), false);
    });
  });
  document.addEventListener('keydown', function (event) {
    var step = {ArrowDown: 1, ArrowUp: -1, j: 1, k: -1}[event.key];
    if (!step || event.altKey || event.ctrlKey || event.metaKey) { return; }
    var next = current + step;
    if (next < 1 || next > links.length) { return; }
    event.preventDefault(); history.replaceState(null, '', '#line-' + next);
    show(next, true);
  });
  function fromHash() {
    var found = /^#line-(\\d+)$/.exec(location.hash);
    show(found ? Number(found[1]) : 1, false);
  }
  window.addEventListener('hashchange', fromHash);
  fromHash();
})();
"""


def esc(text):
    return html.escape(str(text), quote=True)


def named(text):
    """A text with `names` in it, each as code."""
    return re.sub(r"`([^`]*)`", r"<code>\1</code>", esc(text))


def anchor(place):
    """The id of a source line, from FILE:LINE."""
    return "src-" + re.sub(r"[^A-Za-z0-9_-]", "_", place)


def render(data):
    """The page. data holds:
      title, note       what the page is of, and how the program was changed
      lines             each line of the output: number, text, writers (each:
                        call, object name or None), at (FILE:LINE where its
                        first byte was written), stack (FILE:LINE and function
                        of each frame, main first), alive, built, destroyed
                        (object names), why, guarantee, experiments (names),
                        objects (the ids of the objects that wrote it, #N)
      between           {after line N: [what ran without writing]}
      guarantees        {word: what it means}
      experiments       {name: (description, patch)}
      sources           {FILE: text}
      svg               the picture"""
    out = ["<!doctype html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           "<title>%s</title>" % esc(data["title"]), "<style>%s</style>" % STYLE, "</head>",
           "<body>", "<header>", "<h1>%s</h1>" % esc(data["title"])]
    if data.get("note"):
        out.append("<p>%s</p>" % esc(data["note"]))
    out += ["<p>Select a line of the output (click it, or step with the arrow keys) to see the "
            "code that wrote it, the object it ran for and why it comes there.</p>",
            "</header>", "<main>", '<section id="output"><h2>Output</h2><ol class="lines">']
    for row in [{"number": 0}] + data["lines"]:
        if row["number"]:
            out.append('<li><a id="line-%d" href="#line-%d" data-line="%d"><span class="n">%d'
                       "</span>%s</a></li>" % (row["number"], row["number"], row["number"],
                                               row["number"], esc(row["text"])))
        for call in data["between"].get(row["number"], []):
            out.append('<li class="noline">no line: %s</li>' % named(call))
    out += ["</ol></section>", '<div id="side">',
            '<section id="details" aria-live="polite"><h2>Line</h2>']
    for row in data["lines"]:
        out += detail(row, data)
    out.append("</section>")
    out.append('<section id="listing"><h2>Source</h2>')
    for path, text in data["sources"].items():
        out.append('<div class="file"><h3>%s</h3><pre class="source"><code>%s</code></pre></div>'
                   % (esc(path), "".join('<span id="%s">%4d  %s</span>' % (
                       anchor("%s:%d" % (path, number)), number, esc(line))
                       for number, line in enumerate(text.split("\n"), 1))))
    out += ["</section>", "</div>",
            '<section id="picture"><h2>Every object\'s life</h2>%s</section>' % data["svg"],
            "</main>", "<script>%s</script>" % SCRIPT, "</body>", "</html>"]
    return "\n".join(out) + "\n"


def detail(row, data):
    """The details of one line, as a definition list."""
    frames = [anchor(place) for place, _ in row["stack"]]
    out = ['<article class="detail" id="detail-%d" data-line="%d" data-frames="%s" '
           'data-objects="%s">' % (row["number"], row["number"], esc(json.dumps(frames)),
                                   esc(json.dumps(row["objects"]))),
           "<h3>Line %d: <code>%s</code></h3><dl>" % (row["number"], esc(row["text"]))]
    for call, obj in row["writers"]:
        out.append('<dt>Written by</dt><dd class="writer">%s</dd>' % esc(call))
        out.append('<dt>On</dt><dd class="object">%s</dd>' % named(obj or "no object"))
    out.append('<dt>At</dt><dd class="at"><a href="#%s">%s</a></dd>' % (
        anchor(row["at"]), esc(row["at"])) if row["at"] else '<dt>At</dt><dd class="at">-</dd>')
    if row["why"]:
        out.append('<dt>Why</dt><dd class="why">%s</dd>' % named(row["why"]))
    if row["guarantee"]:
        out.append('<dt>Guarantee</dt><dd><abbr class="guarantee" tabindex="0" title="%s">%s'
                   "</abbr></dd>" % (esc(data["guarantees"].get(row["guarantee"], "")),
                                     esc(row["guarantee"])))
    out.append("</dl><h3>Call stack, from main</h3><ol class=\"stack\">")
    out += ["<li>%s, <code>%s</code></li>" % (esc(function), esc(place))
            for place, function in reversed(row["stack"])]
    out.append("</ol>")
    for label, names in (("Alive", row["alive"]), ("Built by this line", row["built"]),
                         ("Destroyed by this line", row["destroyed"])):
        if names:
            out.append("<h3>%s</h3><ul>%s</ul>" % (label, "".join(
                "<li>%s</li>" % named(name) for name in names)))
    if row["experiments"]:
        out.append("<h3>Experiments that change this line</h3><ul>")
        for name in row["experiments"]:
            description, patch = data["experiments"][name]
            out.append("<li><details><summary><code>%s</code>: %s</summary><pre>%s</pre>"
                       "</details></li>" % (esc(name), esc(description), esc(patch)))
        out.append("</ul>")
    out.append("</article>")
    return out


def index(pages):
    """The index of the pages: [(file name, title)]."""
    items = "".join('<li><a href="%s">%s</a></li>' % (esc(name), esc(title))
                    for name, title in pages)
    return ('<!doctype html>\n<html lang="en"><head><meta charset="utf-8"><meta name="viewport" '
            'content="width=device-width, initial-scale=1"><title>Trace pages</title>'
            "<style>%s</style></head><body><h1>Trace pages</h1><ul>%s</ul></body></html>\n"
            % (STYLE, items))
