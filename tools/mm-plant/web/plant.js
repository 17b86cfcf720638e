// The plant page: one tile per machine, kept up to date from the server's event stream.
"use strict";
(function () {
  const STATE_ORDER = { Error: 0, Halted: 1, Offline: 2, Preoperational: 3, Operational: 4 };
  const SVG = "http://www.w3.org/2000/svg";
  // One shape per state, so the state reads without its colour.
  const ICONS = {
    Operational: [["circle", { cx: 12, cy: 12, r: 10 }], ["path", { d: "M7 12.5l3.5 3.5 6.5-7" }]],
    Halted: [["circle", { cx: 12, cy: 12, r: 10 }], ["path", { d: "M9.5 7.5v9M14.5 7.5v9" }]],
    Error: [["path", { d: "M12 2.5L22 20.5H2z" }], ["path", { d: "M12 9v5.5M12 17v1" }]],
    Preoperational: [["path", { d: "M6 3h12M6 21h12M7 3c0 6 10 6 10 9s-10 3-10 9M17 3c0 6-10 6-10 9s10 3 10 9" }]],
    Offline: [["circle", { cx: 12, cy: 12, r: 10 }], ["path", { d: "M5 5l14 14" }]],
    alarm: [["path", { d: "M6 17V11a6 6 0 0 1 12 0v6l2 2H4zM10 21h4" }]],
    stale: [["circle", { cx: 12, cy: 12, r: 10 }], ["path", { d: "M12 6v6l4 2" }]]
  };

  const machines = new Map();  // id -> last machine record from the server
  const tiles = new Map();     // id -> tile element
  let language = "en";
  let openMachine = null;

  function $(id) { return document.getElementById(id); }

  function text(key, values) {
    const table = window.PLANT_TEXTS[language] || window.PLANT_TEXTS.en;
    let t = table[key] !== undefined ? table[key] : key;
    for (const name in values || {}) {
      t = t.replace("{" + name + "}", String(values[name]));
    }
    return t;
  }

  function icon(name) {
    const svg = document.createElementNS(SVG, "svg");
    svg.setAttribute("viewBox", "0 0 24 24");
    svg.setAttribute("class", "icon icon-" + name);
    svg.setAttribute("aria-hidden", "true");
    for (const [tag, attrs] of ICONS[name] || []) {
      const shape = document.createElementNS(SVG, tag);
      for (const a in attrs) shape.setAttribute(a, attrs[a]);
      svg.appendChild(shape);
    }
    return svg;
  }

  function element(tag, className, content) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  function clockTime(value) {
    const d = typeof value === "number" ? new Date(value) : new Date(value);
    if (isNaN(d.getTime())) return "";
    return d.toLocaleTimeString(text("locale"), { hour12: false });
  }

  function verdictText(v) { return v ? text(v) : text("noVerdict"); }

  function buildTile(id) {
    const tile = element("article", "tile");
    tile.dataset.machine = id;
    tile.tabIndex = 0;
    tile.setAttribute("role", "button");
    const head = element("div", "tile-head");
    head.append(element("h2", "machine-id", id), element("span", "state"));
    const picture = element("div", "picture");
    const img = element("img", "ngimage");
    img.hidden = true;
    picture.append(img, element("span", "no-picture"));
    tile.append(head, element("p", "alarm"), element("div", "last"), element("p", "counts"),
                picture, element("p", "stale-mark"), element("p", "details"));
    tile.addEventListener("click", () => openResults(id));
    tile.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); openResults(id); }
    });
    return tile;
  }

  function renderTile(m) {
    let tile = tiles.get(m.id);
    if (!tile) {
      tile = buildTile(m.id);
      tiles.set(m.id, tile);
    }
    tile.dataset.state = m.state;
    tile.dataset.stale = m.stale ? "true" : "false";
    tile.dataset.alarm = m.alarm ? "true" : "false";
    tile.className = "tile state-" + m.state + (m.alarm ? " has-alarm" : "") + (m.stale ? " is-stale" : "");
    tile.setAttribute("aria-label", m.id + ": " + text(m.state) + ". " + text("open"));

    const state = tile.querySelector(".state");
    state.replaceChildren(icon(m.state), element("span", "state-text", text(m.state)));

    const alarm = tile.querySelector(".alarm");
    alarm.replaceChildren();
    if (m.alarm) alarm.append(icon("alarm"));
    alarm.append(element("span", "", m.alarm ? text("alarm") : text("noAlarm")));

    const last = tile.querySelector(".last");
    const verdict = element("span", "verdict verdict-" + (m.last_verdict || "none"), verdictText(m.last_verdict));
    verdict.dataset.verdict = m.last_verdict || "";
    last.replaceChildren(element("span", "label", text("lastVerdict")), verdict,
                         element("span", "verdict-time", clockTime(m.last_verdict_time)));

    const counts = tile.querySelector(".counts");
    counts.replaceChildren(element("span", "label", text("today")),
                           element("span", "count-ok", "OK " + m.ok),
                           element("span", "count-ng", "NG " + m.ng));
    if (m.not_decidable > 0) {
      counts.append(element("span", "count-nd", text("undecided") + " " + m.not_decidable));
    }

    const img = tile.querySelector("img.ngimage");
    const noPicture = tile.querySelector(".no-picture");
    if (m.ng_image > 0) {
      const src = "/api/machines/" + encodeURIComponent(m.id) + "/ngimage?v=" + m.ng_image;
      if (img.getAttribute("src") !== src) img.setAttribute("src", src);
      img.alt = text("picture", { id: m.id });
      img.hidden = false;
      noPicture.textContent = "";
    } else {
      img.removeAttribute("src");
      img.hidden = true;
      noPicture.textContent = text("noPicture");
    }

    const staleMark = tile.querySelector(".stale-mark");
    staleMark.replaceChildren();
    if (m.stale) {
      staleMark.append(icon("stale"), element("span", "", text("stale", { time: clockTime(m.last_heard_ms) })));
    }

    const details = [];
    if (m.cameras_total > 0) details.push(text("cameras", { online: m.cameras_online, total: m.cameras_total }));
    if (m.board_online === false) details.push(text("boardOffline"));
    if (m.version) details.push(text("version", { v: m.version }));
    tile.querySelector(".details").textContent = details.join(" · ");
    return tile;
  }

  function compareMachines(a, b) {
    const order = (STATE_ORDER[a.state] ?? 9) - (STATE_ORDER[b.state] ?? 9);
    return order !== 0 ? order : a.id.localeCompare(b.id, "en", { numeric: true });
  }

  function placeTiles() {
    const sorted = Array.from(machines.values()).sort(compareMachines);
    const container = $("tiles");
    sorted.forEach((m, i) => {
      const tile = tiles.get(m.id);
      if (container.children[i] !== tile) container.insertBefore(tile, container.children[i] || null);
    });
    for (const [id, tile] of tiles) {
      if (!machines.has(id)) { tile.remove(); tiles.delete(id); }
    }
    $("empty").hidden = machines.size > 0;
    const perState = {};
    for (const m of machines.values()) perState[m.state] = (perState[m.state] || 0) + 1;
    $("summary").textContent = Object.keys(STATE_ORDER).filter((s) => perState[s])
      .map((s) => text(s) + " " + perState[s]).join(" · ");
  }

  function update(m) {
    const before = machines.get(m.id);
    machines.set(m.id, m);
    renderTile(m);
    placeTiles();
    if (openMachine === m.id && (!before || before.last_result_id !== m.last_result_id)) loadResults(m.id);
  }

  function renderAll() {
    document.documentElement.lang = text("locale");
    document.title = text("title");
    $("title").textContent = text("title");
    $("language-label").textContent = text("language");
    $("empty").textContent = text("empty");
    $("connection").textContent = text("connectionLost");
    $("broker").textContent = text("brokerLost");
    $("results-close").textContent = text("close");
    const head = $("results-head");
    head.replaceChildren(...["time", "cycle", "detection", "side", "verdict", "cameraVerdicts", "duration"]
      .map((k) => element("th", "", text(k))));
    for (const m of machines.values()) renderTile(m);
    placeTiles();
    if (openMachine) loadResults(openMachine);
  }

  function openResults(id) {
    openMachine = id;
    $("results-rows").replaceChildren();
    $("results-title").textContent = text("results", { id: id });
    const dialog = $("results");
    if (!dialog.open) dialog.showModal();
    loadResults(id);
  }

  function loadResults(id) {
    fetch("/api/machines/" + encodeURIComponent(id) + "/results", { cache: "no-store" })
      .then((r) => (r.ok ? r.json() : []))
      .then((rows) => {
        if (openMachine !== id) return;
        $("results-title").textContent = text("results", { id: id });
        $("results-rows").replaceChildren(...rows.map((row) => {
          const tr = element("tr", "result verdict-row-" + row.verdict);
          const cams = (row.cameras || []).map((c) => c.position + ":" + text(c.verdict)).join(" ");
          const side = row.side === "left" || row.side === "right" ? text(row.side) : row.side;
          tr.append(element("td", "", clockTime(row.start)), element("td", "", row.cycle >= 0 ? row.cycle : ""),
                    element("td", "", row.detection >= 0 ? "D" + (row.detection + 1) : ""),
                    element("td", "", side), element("td", "verdict verdict-" + row.verdict, text(row.verdict)),
                    element("td", "", cams), element("td", "", row.duration_ms >= 0 ? text("ms", { n: row.duration_ms }) : ""));
          return tr;
        }));
      })
      .catch(() => {});
  }

  function connect() {
    const source = new EventSource("/events");
    source.addEventListener("open", () => { $("connection").hidden = true; });
    source.addEventListener("error", () => { $("connection").hidden = false; });
    source.addEventListener("snapshot", (e) => {
      const snapshot = JSON.parse(e.data);
      machines.clear();
      for (const m of snapshot.machines) machines.set(m.id, m);
      $("broker").hidden = snapshot.broker_ready;
      for (const m of machines.values()) renderTile(m);
      placeTiles();
      $("connection").hidden = true;
    });
    source.addEventListener("machine", (e) => update(JSON.parse(e.data)));
    source.addEventListener("broker", (e) => { $("broker").hidden = JSON.parse(e.data).ready; });
    source.addEventListener("gone", (e) => {
      machines.delete(JSON.parse(e.data).id);
      placeTiles();
    });
  }

  function chooseLanguage() {
    const stored = window.localStorage.getItem("mm-plant-language");
    if (stored && window.PLANT_TEXTS[stored]) return stored;
    const browser = (navigator.language || "en").toLowerCase();
    if (browser.startsWith("ja")) return "ja";
    if (browser === "zh-tw" || browser === "zh-hk" || browser.startsWith("zh-hant")) return "tw";
    if (browser.startsWith("zh")) return "zh";
    return "en";
  }

  document.addEventListener("DOMContentLoaded", () => {
    language = chooseLanguage();
    const select = $("language");
    select.value = language;
    select.addEventListener("change", () => {
      language = select.value;
      window.localStorage.setItem("mm-plant-language", language);
      renderAll();
    });
    $("results").addEventListener("close", () => { openMachine = null; });
    renderAll();
    connect();
  });
})();
