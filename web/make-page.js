// Makes the page of one file: index.html with its style sheet and its scripts put inside it,
// the module (with its wasm) among them, so that the page works opened from the file system.
//
//   node web/make-page.js WEB_DIR MODULE_JS OUT_HTML
'use strict';
const fs = require('fs');
const path = require('path');

const [webDir, modulePath, outPath] = process.argv.slice(2);
const read = (name) => fs.readFileSync(name === 'tovix-web.js' ? modulePath : path.join(webDir, name), 'utf8');

// Inside a script element the HTML parser looks for "</script" and "<!--"; neither may stand in
// the code, where "<\/" and "<\!--" mean the same in strings and patterns.
// Each script keeps its name as data-src: the worker of a large image is made of the page's
// own scripts, found by it.
function scriptText(name, type) {
  const text = read(name).replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
  return `<script${type || ''} data-src="${name}">\n${text}\n</script>`;
}

let html = read('index.html');
let count = 0;
html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) => {
  ++count;
  return `<style>\n${read(name)}</style>`;
});
html = html.replace(/<script( type="[^"]+")? src="([^"]+)"><\/script>/g, (_, type, name) => {
  ++count;
  return scriptText(name, type);
});
if (count === 0 || /\s(src|href)="(?!#|data:)[^"]*"/.test(html.replace(/<script[^>]*>[\s\S]*?<\/script>/g, ''))) {
  console.error('make-page: index.html refers to a file that is not put inside the page');
  process.exit(1);
}
fs.writeFileSync(outPath, html);
