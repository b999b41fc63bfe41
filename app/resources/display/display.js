// The device screen's page: draws the frames the app streams (its key window's tree of views)
// and sends back what the person does: taps, typing, Return, delete, back, rotation, scrolling,
// and what the browser measured of web pages. Plain DOM: one absolutely placed element per view,
// kept from frame to frame by the view's identifier, so that web pages and scroll positions stay.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const screenEl = document.getElementById("screen");
const connectionEl = document.getElementById("connection");
const elements = new Map(); // view id -> element
const webFrames = new Map(); // view id -> iframe
const sentScripts = new Set();
let version = 0;
let lastDisplay = null;
let sending = Promise.resolve();

function rgba(c) {
    if (!c) return "transparent";
    const [r, g, b, a] = c;
    return `rgba(${Math.round(r * 255)}, ${Math.round(g * 255)}, ${Math.round(b * 255)}, ${a})`;
}

function fontCss(f) {
    return `${f.bold ? "bold" : "normal"} ${f.size}px DeviceSans`;
}

function make(tag, className, parent) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (parent) parent.appendChild(el);
    return el;
}

// Events go one at a time, in the order the person made them.
function send(event) {
    sending = sending.then(async () => {
        try {
            const reply = await fetch("input", {
                method: "POST",
                headers: { "Content-Type": "application/json", "X-Display-Token": token },
                body: JSON.stringify(event),
            });
            if (!reply.ok) {
                const body = await reply.json().catch(() => ({}));
                console.log(`refused ${event.type}: ${body.error || reply.status}`);
            }
        } catch (error) {
            console.log(`not sent ${event.type}: ${error}`);
        }
    });
    return sending;
}

// ---- drawing one view -----------------------------------------------------------------------

// One line of text in a box; `caret`, when a number, is where the blinking caret stands.
function textBox(parent, rect, text, font, color, align, caret) {
    const box = make("div", "text", parent);
    box.style.left = `${rect[0]}px`;
    box.style.top = `${rect[1]}px`;
    box.style.width = `${rect[2]}px`;
    box.style.height = `${rect[3]}px`;
    box.style.font = fontCss(font);
    box.style.color = rgba(color);
    box.style.justifyContent = align === "center" ? "center" : align === "right" ? "flex-end" : "flex-start";
    const at = typeof caret === "number" ? Math.min(caret, text.length) : text.length;
    make("span", null, box).textContent = text.slice(0, at);
    if (typeof caret === "number") {
        const bar = make("span", "caret", box);
        bar.style.height = `${Math.round(font.size * 1.2)}px`;
    }
    if (at < text.length) make("span", null, box).textContent = text.slice(at);
    return box;
}

function imageStyle(target, image) {
    target.style.backgroundImage = `url("image/${image.id}")`;
    target.style.backgroundSize = "100% 100%";
    const [capLeft, capTop] = image.caps;
    if (capLeft > 0 || capTop > 0) {
        const s = image.scale;
        const t = capTop * s;
        const l = capLeft * s;
        target.style.backgroundImage = "";
        target.style.borderStyle = "solid";
        target.style.borderWidth = `${capTop}px ${capLeft}px`;
        target.style.borderImage = `url("image/${image.id}") ${t} ${l} fill / ${capTop}px ${capLeft}px stretch`;
    }
}

function drawLabel(c, node) {
    const l = node.label;
    if (l.lines === undefined || l.lines === 1) {
        textBox(c, [0, 0, node.frame[2], node.frame[3]], l.text, l.font, l.color, l.align, false);
        return;
    }
    // Several lines (0: as many as the text needs), wrapped by words and centred vertically.
    const box = textBox(c, [0, 0, node.frame[2], node.frame[3]], "", l.font, l.color, l.align, false);
    Object.assign(box.style, { whiteSpace: "pre-wrap", overflowWrap: "break-word", textAlign: l.align });
    const lines = make("div", null, box);
    lines.style.width = "100%";
    if (l.lines > 1) {
        Object.assign(lines.style, { display: "-webkit-box", webkitBoxOrient: "vertical", overflow: "hidden" });
        lines.style.webkitLineClamp = String(l.lines);
    }
    lines.textContent = l.text;
}

function drawButton(c, node) {
    const b = node.button;
    if (b.image) imageStyle(c, b.image);
    const box = textBox(c, [0, 0, node.frame[2], node.frame[3]], b.title, b.font, b.color, "center", false);
    if (!b.enabled) box.style.opacity = "0.45";
    if (b.highlighted) box.style.opacity = "0.3";
}

function drawField(c, node) {
    const f = node.field;
    if (f.image) imageStyle(c, f.image);
    if (f.border === 1) c.style.border = "1px solid #000";
    if (f.border === 2) c.style.border = "2px inset #888";
    if (f.border === 3) {
        c.style.border = "1px solid #c7c7cc";
        c.style.borderRadius = "5px";
        c.style.background = "#fff";
    }
    const showsPlaceholder = f.text === "" && f.placeholder !== "";
    const color = showsPlaceholder ? [0.78, 0.78, 0.8, 1] : f.color;
    const caret = f.editing ? (showsPlaceholder ? 0 : f.caret) : null;
    textBox(c, f.textRect, showsPlaceholder ? f.placeholder : f.text, f.font, color, f.align, caret);
    if (f.clearRect) {
        const x = make("div", "text", c);
        Object.assign(x.style, {
            left: `${f.clearRect[0]}px`, top: `${f.clearRect[1]}px`, width: `${f.clearRect[2]}px`,
            height: `${f.clearRect[3]}px`, justifyContent: "center", color: "#8e8e93", fontSize: "14px",
        });
        x.textContent = "\u2297";
    }
}

function drawTextView(c, node) {
    const t = node.textView;
    const box = make("div", "wrap", c);
    const [top, left, bottom, right] = t.inset;
    Object.assign(box.style, {
        left: `${left}px`, top: `${top}px`, right: `${right}px`, bottom: `${bottom}px`,
        font: fontCss(t.font), color: rgba(t.color),
    });
    const at = t.editing ? Math.min(t.caret, t.text.length) : t.text.length;
    make("span", null, box).textContent = t.text.slice(0, at);
    if (t.editing) {
        const bar = make("span", "caret", box);
        bar.style.height = `${Math.round(t.font.size * 1.2)}px`;
    }
    if (at < t.text.length) make("span", null, box).textContent = t.text.slice(at);
}

function drawCell(c, node, context) {
    const cell = node.cell;
    if (cell.highlighted) c.style.background = "#d9d9d9";
    const line = make("div", "separator", c);
    line.style.left = `${cell.separatorLeft ?? context.separatorLeft ?? 0}px`;
    if (!cell.custom && cell.accessory) {
        const mark = make("div", "accessory", c);
        mark.textContent = { 1: "\u203A", 2: "\u24D8 \u203A", 3: "\u2713", 4: "\u24D8" }[cell.accessory] || "";
        if (cell.accessory === 3) mark.style.color = "#0a7aff";
        if (cell.accessory === 2 || cell.accessory === 4) {
            mark.classList.add("detail");
            mark.dataset.part = "accessory";
        }
    }
}

function drawActivity(c, node) {
    const a = node.activity;
    if (!a.animating) return;
    const wheel = make("div", "spinner", c);
    wheel.style.color = a.color ? rgba(a.color) : a.style === 2 ? "#8e8e93" : "#fff";
    if (a.style === 0) Object.assign(wheel.style, { width: "30px", height: "30px", margin: "-17px 0 0 -17px" });
}

function drawBlur(c, node) {
    const tint = ["rgba(255,255,255,0.75)", "rgba(255,255,255,0.5)", "rgba(0,0,0,0.5)"][node.blur] || "";
    c.style.background = tint;
    c.style.backdropFilter = "blur(20px)";
}

function drawDrawing(c, node) {
    const canvas = make("canvas", null, c);
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.ceil(node.frame[2] * ratio);
    canvas.height = Math.ceil(node.frame[3] * ratio);
    canvas.style.width = `${node.frame[2]}px`;
    canvas.style.height = `${node.frame[3]}px`;
    const g = canvas.getContext("2d");
    g.scale(ratio, ratio);
    g.beginPath();
    for (const [name, v] of node.drawing) {
        if (name === "translate") g.translate(v[0], v[1]);
        else if (name === "scale") g.scale(v[0], v[1]);
        else if (name === "strokeColor") g.strokeStyle = rgba(v);
        else if (name === "fillColor") g.fillStyle = rgba(v);
        else if (name === "lineWidth") g.lineWidth = v[0];
        else if (name === "strokeEllipse") {
            g.beginPath();
            g.ellipse(v[0] + v[2] / 2, v[1] + v[3] / 2, v[2] / 2, v[3] / 2, 0, 0, 2 * Math.PI);
            g.stroke();
            g.beginPath();
        } else if (name === "moveTo") g.moveTo(v[0], v[1]);
        else if (name === "addArc") g.arc(v[0], v[1], v[2], v[3], v[4], v[5] === 1);
        else if (name === "addLineTo") g.lineTo(v[0], v[1]);
        else if (name === "closePath") g.closePath();
        else if (name === "fillPath") {
            g.fill();
            g.beginPath();
        }
    }
}

// The alert lays its lines out 21 points apart from 20 points down, one per line of its texts;
// a line wider than the alert is set smaller until it fits.
function drawAlertView(c, node) {
    c.classList.add("alertview");
    const { title, message } = node.alertView;
    const lines = (text) => (text ? text.split("\n").length : 0);
    const title_ = make("div", "t", c);
    title_.textContent = title;
    const body = make("div", "m", c);
    body.textContent = message;
    body.style.top = `${20 + 21 * lines(title)}px`;
    requestAnimationFrame(() => {
        for (const el of [title_, body]) {
            let size = parseFloat(getComputedStyle(el).fontSize);
            while (el.scrollWidth > el.clientWidth && size > 9) {
                size -= 0.5;
                el.style.fontSize = `${size}px`;
            }
        }
    });
}

function drawAlertController(c, node) {
    const a = node.alertController;
    make("div", "dim", c);
    const box = make("div", a.sheet ? "alertbox sheet" : "alertbox", c);
    box.style.pointerEvents = "auto";
    const head = make("div", "head", box);
    if (a.title) make("div", "t", head).textContent = a.title;
    if (a.message) make("div", "m", head).textContent = a.message;
    const row = make("div", a.actions.length === 2 && !a.sheet ? "actions" : "actions stack", box);
    a.actions.forEach((action, index) => {
        const button = make("div", `action ${action.style}`, row);
        button.textContent = action.title;
        button.dataset.alert = a.id;
        button.dataset.index = index;
    });
}

function barItem(parent, item, className) {
    const el = make("div", `item ${className}${item.enabled ? "" : " off"}`, parent);
    if (item.image) {
        const icon = make("span", null, el);
        Object.assign(icon.style, {
            display: "inline-block", width: `${item.image.size[0]}px`, height: `${item.image.size[1]}px`,
            verticalAlign: "middle",
        });
        imageStyle(icon, item.image);
    } else {
        el.textContent = item.title;
    }
    if (item.bold) el.style.fontWeight = "bold";
    if (item.tint) el.style.color = rgba(item.tint);
    el.dataset.item = item.id;
    return el;
}

// A bar at the very top of the screen reaches up under the status bar, as the device draws it.
function barHeight(node, context) {
    return context.top + node.frame[1] <= 0 ? 64 : 44;
}

function drawNavigationBar(c, node, context) {
    const n = node.navigationBar;
    const bar = make("div", "bar", c);
    bar.style.top = "0";
    bar.style.height = `${barHeight(node, context)}px`;
    bar.style.paddingTop = `${barHeight(node, context) - 44}px`;
    bar.style.boxSizing = "border-box";
    make("div", "title", bar).textContent = n.title || "";
    if (n.back) {
        const back = make("div", "item back", bar);
        back.textContent = `\u2039 ${n.back}`;
        back.dataset.back = n.navigation;
    }
    if (n.left) barItem(bar, n.left, "left");
    if (n.right) barItem(bar, n.right, "right");
}

function drawToolbar(c, node) {
    const bar = make("div", "bar toolbar", c);
    for (const item of node.toolbar) {
        if (item) barItem(bar, item, "");
    }
}

// ---- web views ------------------------------------------------------------------------------

const reporter = `<script>(function () {
  var last = -1;
  function report() {
    var h = Math.ceil(document.documentElement.scrollHeight);
    if (h === last) return;
    last = h;
    parent.postMessage({ orvoDisplay: "size", width: document.documentElement.clientWidth, height: h }, "*");
  }
  addEventListener("load", report);
  if (window.ResizeObserver) new ResizeObserver(report).observe(document.documentElement);
  addEventListener("message", function (e) {
    var m = e.data;
    if (!m || m.orvoDisplay !== "run") return;
    var out;
    try { out = { orvoDisplay: "result", ticket: m.ticket, value: (0, eval)(m.source) }; }
    catch (x) { out = { orvoDisplay: "result", ticket: m.ticket, error: String(x) }; }
    try { parent.postMessage(out, "*"); }
    catch (x) { parent.postMessage({ orvoDisplay: "result", ticket: m.ticket, value: null }, "*"); }
  });
})();<\/script>`;

function pageOf(web) {
    const start = web.startScripts.map((s) => `<script>${s}<\/script>`).join("");
    const end = web.endScripts.map((s) => `<script>${s}<\/script>`).join("");
    return start + web.html + end + reporter;
}

function drawWeb(el, node) {
    const page = pageOf(node.web);
    let frame = webFrames.get(node.id);
    if (frame && frame.parentNode === el && frame.dataset.page === page) return;
    if (frame) frame.remove();
    frame = make("iframe", "web", null);
    frame.setAttribute("sandbox", "allow-scripts");
    frame.dataset.page = page;
    frame.dataset.view = node.id;
    frame.srcdoc = page;
    frame.addEventListener("load", () => runScripts(lastDisplay));
    el.appendChild(frame);
    webFrames.set(node.id, frame);
}

window.addEventListener("message", (e) => {
    const m = e.data;
    if (!m || !m.orvoDisplay) return;
    for (const [id, frame] of webFrames) {
        if (frame.contentWindow !== e.source) continue;
        if (m.orvoDisplay === "size") {
            send({ type: "webContentSize", id, width: m.width, height: m.height });
        } else if (m.orvoDisplay === "result") {
            const answer = { type: "scriptResult", ticket: m.ticket };
            if (m.error !== undefined) answer.error = m.error;
            else answer.value = m.value === undefined ? null : m.value;
            send(answer);
        }
    }
});

function runScripts(display) {
    if (!display || !display.scripts) return;
    for (const script of display.scripts) {
        const frame = webFrames.get(script.view);
        if (sentScripts.has(script.ticket) || !frame || !frame.contentWindow) continue;
        sentScripts.add(script.ticket);
        frame.contentWindow.postMessage({ orvoDisplay: "run", ticket: script.ticket, source: script.source }, "*");
    }
}

// ---- the tree -------------------------------------------------------------------------------

function contentOf(node) {
    const { id, frame, children, scroll, ...content } = node;
    return JSON.stringify([frame[2], frame[3], content]);
}

function place(node, parentEl, index, context) {
    let el = elements.get(node.id);
    if (!el || el.dataset.cls !== node.cls) {
        if (el) el.remove();
        el = make("div", "v", null);
        el.dataset.cls = node.cls;
        el.dataset.id = node.id;
        el.own = make("div", "c", el);
        if (node.scroll) {
            el.classList.add("scroll");
            el.inner = make("div", null, el);
            el.inner.style.position = "relative";
            el.addEventListener("scroll", () => scrolled(el));
        }
        elements.set(node.id, el);
    }
    el.seen = true;
    const [x, y, w, h] = node.frame;
    Object.assign(el.style, {
        left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px`,
        opacity: node.alpha === undefined ? "" : String(node.alpha),
        background: rgba(node.bg),
    });
    el.classList.toggle("clip", node.cls === "Window" || Boolean(node.cell));
    // What the view is, whatever its class's name: a table row, a text field, a table.
    el.classList.toggle("cell", Boolean(node.cell));
    el.classList.toggle("field", Boolean(node.field));
    el.classList.toggle("list", node.separatorLeft !== undefined);
    const signature = contentOf(node);
    if (el.signature !== signature) {
        el.signature = signature;
        el.own.replaceChildren();
        el.own.removeAttribute("style");
        drawContent(el, node, context);
    }
    if (node.web) drawWeb(el, node);
    if (node.scroll) followScroll(el, node);
    const childParent = bodyOf(el, node, context);
    const childContext = { separatorLeft: node.separatorLeft, top: context.top + y };
    // A web view's page is its iframe; the views inside it (its scroll view) draw nothing.
    const children = node.web ? [] : node.children || [];
    children.forEach((child, i) => place(child, childParent, i + (childParent === el ? 1 : 0), childContext));
    const at = parentEl.children[index];
    if (at !== el) parentEl.insertBefore(el, at || null);
}

// Where a view's subviews go: the scrolled content of a scroll view, the part of a navigation
// stack's view between its bars (the layer keeps no views for the bars: the page draws them from
// the stack's facts and lays the top screen out below them), else the view itself.
function bodyOf(el, node, context) {
    if (el.inner) return el.inner;
    if (!el.body && !(node.navigationBar || node.toolbar)) return el;
    if (!el.body) el.body = make("div", "body", el);
    el.body.style.top = node.navigationBar ? `${barHeight(node, context)}px` : "0";
    el.body.style.bottom = node.toolbar ? "44px" : "0";
    return el.body;
}

function drawContent(el, node, context) {
    const c = el.own;
    if (node.label) drawLabel(c, node);
    else if (node.button) drawButton(c, node);
    else if (node.field) drawField(c, node);
    else if (node.textView) drawTextView(c, node);
    else if (node.image) imageStyle(c, node.image);
    else if (node.cell) drawCell(c, node, context);
    else if (node.activity) drawActivity(c, node);
    else if (node.blur !== undefined) drawBlur(c, node);
    else if (node.drawing) drawDrawing(c, node);
    else if (node.alertView) drawAlertView(c, node);
    if (node.alertController) drawAlertController(c, node);
    if (node.navigationBar) drawNavigationBar(c, node, context);
    if (node.toolbar) drawToolbar(c, node);
    c.style.zIndex = node.navigationBar || node.alertController || node.toolbar ? "5" : "";
}

function followScroll(el, node) {
    const [contentWidth, contentHeight] = node.scroll.content;
    el.inner.style.width = `${Math.max(contentWidth, node.frame[2])}px`;
    el.inner.style.height = `${Math.max(contentHeight, node.frame[3])}px`;
    const y = node.scroll.offset[1];
    if (el.appOffset !== y) {
        el.appOffset = y;
        el.scrollTop = y;
    }
}

function scrolled(el) {
    clearTimeout(el.scrollTimer);
    el.scrollTimer = setTimeout(() => {
        if (Math.abs(el.scrollTop - (el.appOffset || 0)) < 1) return;
        el.appOffset = el.scrollTop;
        send({ type: "scroll", id: Number(el.dataset.id), y: el.scrollTop });
    }, 150);
}

function statusBar(display) {
    let bar = screenEl.querySelector(".statusbar");
    if (!bar) {
        bar = make("div", "statusbar", null);
        make("span", null, bar).textContent = "Orvo";
        make("span", "clock", bar);
        make("span", "battery", bar).textContent = "100%";
    }
    bar.classList.toggle("light", display.statusBar.style !== 0);
    const now = new Date();
    const activity = display.statusBar.activity ? " \u25CC" : "";
    bar.querySelector(".clock").textContent =
        `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}${activity}`;
    screenEl.appendChild(bar);
}

// A device larger than the window is drawn smaller, whole; taps name views, so nothing else
// changes. One point stays one pixel whenever the device fits.
function fitDevice() {
    const device = document.getElementById("device");
    device.style.transform = "";
    const room = (window.innerHeight - device.offsetTop - 8) / device.offsetHeight;
    const across = (window.innerWidth - device.offsetLeft - 8) / device.offsetWidth;
    const scale = Math.min(1, room, across);
    device.style.transformOrigin = "top left";
    device.style.transform = scale < 1 ? `scale(${scale})` : "";
}
window.addEventListener("resize", fitDevice);

function render(display) {
    lastDisplay = display;
    const [w, h] = display.screen;
    const resized = screenEl.style.width !== `${w}px` || screenEl.style.height !== `${h}px`;
    screenEl.style.width = `${w}px`;
    screenEl.style.height = `${h}px`;
    if (resized) fitDevice();
    document.body.dataset.device = display.tablet ? "tablet" : "phone";
    document.body.dataset.orientation = display.orientation;
    for (const el of elements.values()) el.seen = false;
    if (display.tree) place(display.tree, screenEl, 0, { top: 0 });
    for (const [id, el] of elements) {
        if (!el.seen) {
            el.remove();
            elements.delete(id);
            webFrames.delete(id);
        }
    }
    statusBar(display);
    runScripts(display);
    document.body.dataset.version = String(version);
}

async function poll() {
    for (;;) {
        try {
            const reply = await fetch(`frame?after=${version}`, { headers: { "X-Display-Token": token } });
            if (reply.status === 403) {
                connectionEl.textContent = "refused: open the address the app printed";
                return;
            }
            const frame = await reply.json();
            connectionEl.textContent = "connected";
            if (frame.version !== version) {
                version = frame.version;
                render(frame.display);
            }
        } catch (error) {
            connectionEl.textContent = "the app is not answering";
            await new Promise((resolve) => setTimeout(resolve, 1000));
        }
    }
}

// ---- input ----------------------------------------------------------------------------------

screenEl.addEventListener("click", (e) => {
    screenEl.focus();
    const target = e.target;
    const action = target.closest("[data-alert]");
    if (action) return send({ type: "alertAction", id: Number(action.dataset.alert), index: Number(action.dataset.index) });
    const item = target.closest("[data-item]");
    if (item) return send({ type: "item", id: Number(item.dataset.item) });
    const back = target.closest("[data-back]");
    if (back) return send({ type: "back", navigation: Number(back.dataset.back) });
    const view = target.closest("[data-id]");
    if (!view) return undefined;
    const event = { type: "tap", id: Number(view.dataset.id) };
    if (target.closest("[data-part]")) event.part = target.closest("[data-part]").dataset.part;
    return send(event);
});

function goBack() {
    const backs = screenEl.querySelectorAll("[data-back]");
    if (backs.length) send({ type: "back", navigation: Number(backs[backs.length - 1].dataset.back) });
}

document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.target instanceof HTMLButtonElement && (e.key === "Enter" || e.key === " ")) return;
    if (e.key === "Enter") send({ type: "return" });
    else if (e.key === "Backspace") send({ type: "deleteBackward" });
    else if (e.key === "Escape") goBack();
    else if ([...e.key].length === 1) send({ type: "text", text: e.key });
    else return;
    e.preventDefault();
});

document.addEventListener("paste", (e) => {
    const text = e.clipboardData.getData("text/plain");
    if (text) send({ type: "text", text });
    e.preventDefault();
});

const turns = ["portrait", "landscapeLeft"];
let turn = 0;
document.getElementById("rotate").addEventListener("click", () => {
    turn = turn === 0 ? 1 : 0;
    send({ type: "rotate", orientation: turns[turn] });
});
document.getElementById("back").addEventListener("click", goBack);
setInterval(() => lastDisplay && statusBar(lastDisplay), 10000);

poll();
