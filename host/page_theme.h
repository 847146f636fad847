// The look of the host's own pages (the AI settings page and the pairing page): the
// app's design tokens as web/theme.css declares them, and a few rules in the app's manner,
// so that these pages read as part of the app. It is one inline style block because the
// pairing page's policy admits inline styles only. A host test holds every token here
// equal to the built-in theme.css: a change of the app's look shows up there first.
// Thread-safety: constant text.
#pragma once

#include <string_view>

inline constexpr std::string_view kHostPageStyle = R"css(<style>
:root {
  --font-body: "Malgun Gothic", "맑은 고딕", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Noto Sans KR",
    "NanumGothic", "나눔고딕", system-ui, sans-serif;
  --font-size-sm: 0.875rem;
  --font-size-base: 1rem;
  --font-size-lg: 1.125rem;
  --font-size-xl: 1.5rem;
  --line-height: 1.6;
  --color-bg: #f4f5f2;
  --color-surface: #ffffff;
  --color-surface-muted: #f9faf7;
  --color-text: #1f2a2e;
  --color-text-muted: #5b676c;
  --color-border: #d8ddd6;
  --color-border-strong: #b9c1b8;
  --color-primary: #2f6461;
  --color-primary-hover: #24504e;
  --color-accent: #d98a1c;
  --color-accent-soft: #fbf0dc;
  --color-danger: #b3261e;
  --color-success: #2e7d4f;
  --color-focus: #1a66c7;
  --space-1: 4px;
  --space-2: 8px;
  --space-3: 12px;
  --space-4: 16px;
  --space-5: 24px;
  --space-6: 32px;
  --radius-sm: 6px;
  --radius: 10px;
  --radius-lg: 14px;
  --shadow: 0 1px 2px rgba(31, 42, 46, 0.06), 0 2px 8px rgba(31, 42, 46, 0.05);
}
*, *::before, *::after { box-sizing: border-box; }
html { font-size: 16px; }
body {
  margin: 0;
  background: var(--color-bg);
  color: var(--color-text);
  font-family: var(--font-body);
  font-size: var(--font-size-base);
  line-height: var(--line-height);
  word-break: keep-all;
  overflow-wrap: anywhere;
}
main {
  max-width: 720px;
  margin: var(--space-6) auto;
  padding: var(--space-5) var(--space-6);
  background: var(--color-surface);
  border: 1px solid var(--color-border);
  border-radius: var(--radius-lg);
  box-shadow: var(--shadow);
}
h1 { font-size: var(--font-size-xl); line-height: 1.3; margin: 0 0 var(--space-3); }
p { margin: 0 0 var(--space-3); }
a { color: var(--color-primary); font-weight: 600; }
.back { display: inline-block; margin-bottom: var(--space-4); font-size: var(--font-size-sm); }
.eyebrow { font-size: var(--font-size-sm); font-weight: 600; color: var(--color-accent); margin-bottom: var(--space-1); }
.notice {
  background: var(--color-accent-soft);
  border: 1px solid var(--color-accent);
  border-radius: var(--radius);
  padding: var(--space-3) var(--space-4);
}
section { margin-top: var(--space-5); }
label, summary { display: block; font-weight: 700; margin-bottom: var(--space-1); }
summary { display: list-item; cursor: pointer; }
details { margin: var(--space-4) 0; }
details[open] > summary { margin-bottom: var(--space-3); }
.hint { color: var(--color-text-muted); font-size: var(--font-size-sm); margin-bottom: var(--space-2); }
.row { display: flex; flex-wrap: wrap; gap: var(--space-2); align-items: center; }
.row > .grow { flex: 1 1 16rem; }
button, input, select, textarea { font: inherit; color: inherit; }
input, select, textarea {
  width: 100%;
  min-height: 40px;
  padding: var(--space-2) var(--space-3);
  border: 1px solid var(--color-border-strong);
  border-radius: var(--radius-sm);
  background: var(--color-surface);
}
input[type=number] { width: 10em; }
select:disabled { background: var(--color-surface-muted); color: var(--color-text-muted); }
textarea { resize: vertical; }
button, .open-app a {
  display: inline-block;
  min-height: 40px;
  padding: var(--space-2) var(--space-4);
  border: 1px solid var(--color-primary);
  border-radius: var(--radius-sm);
  background: var(--color-primary);
  color: #fff;
  font-weight: 600;
  text-decoration: none;
  cursor: pointer;
}
button:hover:not(:disabled), .open-app a:hover { background: var(--color-primary-hover); border-color: var(--color-primary-hover); }
button:disabled { cursor: not-allowed; opacity: 0.55; }
:focus { outline: none; }
:focus-visible { outline: 3px solid var(--color-focus); outline-offset: 2px; border-radius: var(--radius-sm); }
input:focus-visible, select:focus-visible, textarea:focus-visible { outline-offset: 0; border-color: var(--color-focus); }
.result { min-height: 1.6em; margin: var(--space-2) 0 0; font-size: var(--font-size-sm); color: var(--color-text-muted); white-space: pre-line; }
.result.is-error { color: var(--color-danger); font-weight: 600; }
.result.is-done { color: var(--color-success); font-weight: 600; }
.code { font-family: ui-monospace, Consolas, monospace; }
</style>
)css";

// The app's icon for the settings page. The pairing page names none: its policy admits no
// image, and a named one would only be refused there, with an error in the console.
inline constexpr std::string_view kHostPageIcons =
    "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
    "<link rel=\"icon\" href=\"/favicon.ico\" sizes=\"16x16 32x32 48x48\">\n";
