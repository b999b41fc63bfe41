// The device screen in a real browser: velmar against the local programme (velmar-local, as the
// main job runs it), headless Chromium from the system driven over its DevTools protocol. A person
// opens the printed address, accepts the legal terms, sees the login screen, types the sample
// participant's name and password, signs in and sees the project list; the screenshot's pixels show a label in its colour
// and the logo image as the app holds it.
//
//   node sign-in.test.mjs <velmar-local program> [screenshot folder]
//
// Exit status 0 when every check held, 1 when one failed, 77 (skipped) only when Chromium cannot
// start at all. CHROMIUM names the browser (default: chromium on the PATH).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import CDP from "chrome-remote-interface";
import { PNG } from "pngjs";

const SKIP = 77;
const [velmarLocal, shots] = process.argv.slice(2);
if (!velmarLocal) {
    console.error("usage: node sign-in.test.mjs <velmar-local program> [screenshot folder]");
    process.exit(2);
}
const scratch = mkdtempSync(join(tmpdir(), "velmar-browser-"));
const children = [];
let failures = 0;

function check(condition, what) {
    console.log(`${condition ? "ok" : "FAILED"}: ${what}`);
    if (!condition) failures += 1;
    return condition;
}

// Ends the programs (velmar-local passes the signal on to velmar) and waits for them, a while.
async function finish(status) {
    const ended = children.map((child) => child.exitCode !== null || child.signalCode !== null ? null
        : new Promise((resolve) => child.on("exit", resolve)));
    for (const child of children) child.kill("SIGTERM");
    await Promise.race([Promise.all(ended), new Promise((resolve) => setTimeout(resolve, 10000))]);
    rmSync(scratch, { recursive: true, force: true });
    process.exit(status);
}

// The first line of the stream that matches, within the time.
function lineMatching(stream, pattern, seconds, child, echo = true) {
    return new Promise((resolve, reject) => {
        const lines = createInterface({ input: stream });
        const timer = setTimeout(() => reject(new Error(`no line ${pattern} in ${seconds} s`)), seconds * 1000);
        child.on("exit", (code) => reject(new Error(`the program ended (${code})`)));
        child.on("error", (error) => reject(error));
        lines.on("line", (line) => {
            if (echo) process.stderr.write(`  | ${line}\n`);
            const found = pattern.exec(line);
            if (found) {
                clearTimeout(timer);
                resolve(found);
            }
        });
    });
}

async function startChromium() {
    const browser = spawn(process.env.CHROMIUM || "chromium", [
        "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
        "--force-device-scale-factor=1", "--window-size=900,1200", "--hide-scrollbars",
        `--user-data-dir=${join(scratch, "chromium")}`, "about:blank",
    ], { stdio: ["ignore", "ignore", "pipe"] });
    children.push(browser);
    const found = await lineMatching(browser.stderr, /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//, 30, browser, false);
    browser.stderr.resume();
    return Number(found[1]);
}

async function startApp() {
    const app = spawn(velmarLocal, [], {
        stdio: ["ignore", "pipe", "inherit"],
        env: { ...process.env, ORVO_ROOT: join(scratch, "device") },
    });
    children.push(app);
    const found = await lineMatching(app.stdout, /^Device screen: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)$/, 60, app);
    app.stdout.resume();
    return found[1];
}

async function until(what, seconds, probe) {
    const limit = Date.now() + seconds * 1000;
    for (;;) {
        const value = await probe();
        if (value) return value;
        if (Date.now() > limit) throw new Error(`${what} did not happen within ${seconds} s`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// Waits until the page has drawn no new frame for a second.
async function atRest(Runtime) {
    let last = null;
    let since = Date.now();
    await until("a screen at rest", 20, async () => {
        const now = await evaluate(Runtime, "document.body.dataset.version");
        if (now !== last) {
            last = now;
            since = Date.now();
        }
        return Date.now() - since >= 1000;
    });
}

async function evaluate(Runtime, expression) {
    const { result, exceptionDetails } = await Runtime.evaluate({ expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) {
        const reason = exceptionDetails.exception ? exceptionDetails.exception.description : exceptionDetails.text;
        throw new Error(`page script failed: ${reason}`);
    }
    return result.value;
}

// Where the page drew the views of a kind ("field": text fields, "cell": table rows, "list":
// tables with their rows, headers and footers), with their
// drawn texts, in page pixels.
const viewsOfKind = (kind) => `[...document.querySelectorAll('.v.${kind}')].map((el) => {
    const r = el.getBoundingClientRect();
    return { id: Number(el.dataset.id), x: r.x, y: r.y, w: r.width, h: r.height, text: el.textContent };
})`;

async function tapAt(Input, box) {
    const x = box.x + box.w / 2;
    const y = box.y + box.h / 2;
    for (const type of ["mousePressed", "mouseReleased"]) {
        await Input.dispatchMouseEvent({ type, x, y, button: "left", clickCount: 1 });
    }
}

async function typeKeys(Input, text) {
    for (const key of text) {
        await Input.dispatchKeyEvent({ type: "keyDown", key, text: key });
        await Input.dispatchKeyEvent({ type: "keyUp", key });
    }
}

async function pressReturn(Input) {
    const key = { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 };
    await Input.dispatchKeyEvent({ type: "keyDown", ...key, text: "\r" });
    await Input.dispatchKeyEvent({ type: "keyUp", ...key });
}

async function screenshot(Page, name) {
    const { data } = await Page.captureScreenshot({ format: "png" });
    const bytes = Buffer.from(data, "base64");
    if (shots) writeFileSync(join(shots, `${name}.png`), bytes);
    return PNG.sync.read(bytes);
}

function pixel(png, x, y) {
    const at = (Math.round(y) * png.width + Math.round(x)) * 4;
    return [png.data[at], png.data[at + 1], png.data[at + 2]];
}

const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

// A label is drawn in its colour: some pixel inside its box has the text colour.
function labelDrawnInItsColour(png, box, colour) {
    let best = 255;
    for (let y = box.y; y < box.y + box.h; y += 1) {
        for (let x = box.x; x < box.x + box.w; x += 1) best = Math.min(best, distance(pixel(png, x, y), colour));
    }
    return best;
}

async function run() {
    let port;
    try {
        port = await startChromium();
    } catch (error) {
        console.log(`SKIPPED: Chromium cannot start (${error.message})`);
        return SKIP;
    }
    const address = await startApp();
    check(address.startsWith("http://127.0.0.1:"), "velmar printed its device screen's address on loopback");
    const client = await CDP({ host: "127.0.0.1", port });
    const { Page, Runtime, Input } = client;
    try {
        await Page.enable();
        await Runtime.enable();
        const refused = await fetch(address.replace(/\?token=.*/, ""));
        check(refused.status === 403, "the address without its token is refused");
        await Page.navigate({ url: address });

        // A fresh device shows the legal terms first: the person reads and accepts them.
        await until("the first frame", 30, () => evaluate(Runtime, "typeof lastDisplay !== 'undefined' && lastDisplay !== null"));
        await atRest(Runtime);
        const accept = await until("the legal terms", 30, async () => {
            const items = await evaluate(Runtime, `[...document.querySelectorAll('[data-item]')].map((el) => {
                const r = el.getBoundingClientRect();
                return { x: r.x, y: r.y, w: r.width, h: r.height, text: el.textContent };
            })`);
            return items.find((item) => /accept/i.test(item.text));
        });
        check(Boolean(accept), "a fresh device shows the legal terms with their accept button");
        await tapAt(Input, accept);

        // The login screen: the sign-in widget's account and password fields, once the terms
        // have gone and the screen is at rest.
        await until("the login screen", 30, async () => {
            const found = await evaluate(Runtime, viewsOfKind("field"));
            const terms = await evaluate(Runtime, `document.querySelectorAll('[data-item]').length`);
            return found.length >= 2 && terms === 0;
        });
        await atRest(Runtime);
        const fields = await evaluate(Runtime, viewsOfKind("field"));
        check(fields.length >= 2, "the login screen shows the account and password fields");
        // The frame the page drew last, so that its views are the ones in the page.
        const display = await evaluate(Runtime, "lastDisplay");
        await checkPixels(Page, Runtime, address, display);

        await tapAt(Input, fields[0]);
        await typeKeys(Input, "tester");
        await tapAt(Input, fields[1]);
        await typeKeys(Input, "secret");
        const typed = await until("the typing to arrive", 10, async () => {
            const now = await evaluate(Runtime, viewsOfKind("field"));
            return now.some((f) => f.text.includes("tester")) && now.some((f) => f.text.includes("\u2022".repeat(6))) ? now : null;
        });
        check(Boolean(typed), "the name shows as typed and the password as six bullets");
        await pressReturn(Input);

        await until("the screen after the sign-in", 45, async () => {
            const left = await evaluate(Runtime, viewsOfKind("field"));
            return left.length === 0;
        });
        check(true, "the sign-in closed the login screen");
        // The screen after the sign-in: the project list, with the participant's project.
        const listed = await until("the project list", 30, async () => {
            const lists = await evaluate(Runtime, viewsOfKind("list"));
            return lists.some((list) => list.text.includes("Orvo Beta")) ? lists : null;
        }).catch(() => null);
        await screenshot(Page, "after-sign-in");
        check(Boolean(listed), "the project list shows the participant's project \"Orvo Beta\"");
    } finally {
        await client.close();
    }
    return failures === 0 ? 0 : 1;
}

// The logo is drawn from the app's image, and a label in its text colour.
async function checkPixels(Page, Runtime, address, display) {
    const nodes = [];
    const walk = (node) => {
        nodes.push(node);
        (node.children || []).forEach(walk);
    };
    walk(display.tree);
    // The screen at rest: the page drew no new frame while the screenshot was taken.
    const drawnVersion = () => evaluate(Runtime, "document.body.dataset.version");
    let shot;
    for (let before = await drawnVersion(); ; before = await drawnVersion()) {
        shot = await screenshot(Page, "login");
        if ((await drawnVersion()) === before) break;
    }
    const label = nodes.find((n) => n.label && n.label.text.trim().length > 3);
    if (check(Boolean(label), "the login screen has a label")) {
        const [box] = await evaluate(Runtime, `[document.querySelector('[data-id="${label.id}"] .text span')].map((el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; })`);
        const colour = label.label.color.slice(0, 3).map((v) => Math.round(v * 255));
        check(labelDrawnInItsColour(shot, box, colour) <= 24, `the label "${label.label.text}" is drawn in its colour ${colour}`);
    }
    const logo = nodes.find((n) => n.cls === "ImageView" && n.image);
    if (check(Boolean(logo), "the login screen shows an image")) {
        const token = new URL(address).searchParams.get("token");
        const reply = await fetch(new URL(`image/${logo.image.id}`, address), { headers: { "X-Display-Token": token } });
        const source = PNG.sync.read(Buffer.from(await reply.arrayBuffer()));
        const [box] = await evaluate(Runtime, `[document.querySelector('[data-id="${logo.id}"]')].map((el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; })`);
        let matched = 0;
        let compared = 0;
        for (const [fx, fy] of [[0.5, 0.5], [0.3, 0.5], [0.7, 0.5], [0.5, 0.3], [0.5, 0.7]]) {
            const sx = Math.floor(fx * source.width);
            const sy = Math.floor(fy * source.height);
            if (source.data[(sy * source.width + sx) * 4 + 3] < 250) continue; // see-through here
            compared += 1;
            // The drawn pixel is the source's there or a neighbour's (scaling rounds either way).
            const drawn = pixel(shot, box.x + fx * box.w, box.y + fy * box.h);
            let nearest = 255;
            for (let dy = -1; dy <= 1; dy += 1) {
                for (let dx = -1; dx <= 1; dx += 1) {
                    const x = Math.min(source.width - 1, Math.max(0, sx + dx));
                    const y = Math.min(source.height - 1, Math.max(0, sy + dy));
                    nearest = Math.min(nearest, distance(pixel(source, x, y), drawn));
                }
            }
            matched += nearest <= 24;
        }
        check(compared > 0 && matched === compared, `the image is drawn (${matched} of ${compared} opaque sample pixels match)`);
    }
}

run().then(finish, (error) => {
    console.log(`FAILED: ${error.message}`);
    finish(1);
});
