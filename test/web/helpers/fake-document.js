'use strict';
// A minimal document for page scripts loaded in Node: enough for building elements,
// finding them by id, open dialogs and `inert`. Markup is refused on purpose: data text
// must reach the page through textContent, so a module that sets innerHTML (other than
// clearing it) fails its test here.

class FakeElement {
  constructor(document, tagName) {
    this.ownerDocument = document;
    this.tagName = String(tagName).toUpperCase();
    this.children = [];
    this.parentNode = null;
    this.dataset = {};
    this.attributes = {};
    this.className = '';
    this.inert = false;
    this.hidden = false;
    this.open = false;
    this.listeners = {};
    this.text = '';
  }

  get id() { return this.attributes.id || ''; }
  set id(value) { this.attributes.id = String(value); }

  get textContent() { return this.text + this.children.map((child) => child.textContent).join(''); }
  set textContent(value) {
    this.children.forEach((child) => { child.parentNode = null; });
    this.children = [];
    this.text = value == null ? '' : String(value);
  }

  get innerHTML() { throw new Error('fake document: read markup through textContent'); }
  set innerHTML(value) {
    if (value !== '') throw new Error('fake document: data must not be set as markup');
    this.textContent = '';
  }
  insertAdjacentHTML() { throw new Error('fake document: data must not be set as markup'); }

  setAttribute(name, value) { this.attributes[name] = String(value); }
  getAttribute(name) { return Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : null; }
  removeAttribute(name) { delete this.attributes[name]; }
  hasAttribute(name) { return Object.prototype.hasOwnProperty.call(this.attributes, name); }

  append(...nodes) {
    for (const node of nodes) {
      const child = typeof node === 'string' ? Object.assign(new FakeElement(this.ownerDocument, '#text'), { text: node }) : node;
      if (child.parentNode) child.remove();
      child.parentNode = this;
      this.children.push(child);
    }
  }
  appendChild(node) { this.append(node); return node; }
  replaceChildren(...nodes) { this.textContent = ''; this.append(...nodes); }
  remove() {
    if (!this.parentNode) return;
    this.parentNode.children = this.parentNode.children.filter((child) => child !== this);
    this.parentNode = null;
  }

  addEventListener(type, listener) { (this.listeners[type] = this.listeners[type] || []).push(listener); }
  removeEventListener(type, listener) { this.listeners[type] = (this.listeners[type] || []).filter((l) => l !== listener); }
  dispatchEvent(event) { (this.listeners[event.type] || []).forEach((listener) => listener.call(this, event)); return true; }

  showModal() {
    if (this.tagName !== 'DIALOG') throw new Error('fake document: showModal on a non-dialog');
    this.open = true;
    this.modal = true;
  }
  close() { this.open = false; this.modal = false; }

  *walk() {
    for (const child of this.children) {
      yield child;
      yield* child.walk();
    }
  }
}

class FakeDocument {
  constructor() {
    this.documentElement = new FakeElement(this, 'html');
    this.head = new FakeElement(this, 'head');
    this.body = new FakeElement(this, 'body');
    this.documentElement.append(this.head, this.body);
  }

  createElement(tagName) { return new FakeElement(this, tagName); }

  getElementById(id) {
    for (const element of this.documentElement.walk()) if (element.id === id) return element;
    return null;
  }

  // Only the selectors the shell needs: a tag name, optionally with "[open]".
  querySelectorAll(selector) {
    const match = /^([a-z]+)(\[open\])?$/i.exec(selector);
    if (!match) throw new Error(`fake document: selector not supported: ${selector}`);
    const tag = match[1].toUpperCase();
    return [...this.documentElement.walk()].filter((element) => element.tagName === tag && (!match[2] || element.open));
  }

  querySelector(selector) { return this.querySelectorAll(selector)[0] || null; }
}

module.exports = { FakeDocument, FakeElement };
