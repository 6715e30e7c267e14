// The least a page must draw for the benchmark's tank, at the tank's frame rate: into a canvas of the tank's
// size, stretched by the style sheet, one opaque quad over the whole canvas and one blended quad of a
// sprite's size for each fish (32 x 24) and each decoration (24 x 20), all moving, in one buffer upload and
// two draw calls a frame. The context is asked for what the tank's renderer asks for (transparent,
// premultiplied alpha, stencil, no antialiasing), and frames are paced as the tank's frame loop paces them.
const query = new URLSearchParams(location.search);
const number = (name, fallback) => Number(query.get(name) ?? fallback);
const fps = number("fps", 30);
const width = number("width", 310);
const height = number("height", 125);
const scale = number("scale", 2);
const sizes = [
  ...Array.from({ length: number("fish", 20) }, () => [32, 24]),
  ...Array.from({ length: number("decorations", 32) }, () => [24, 20]),
];

const canvas = document.getElementById("tank");
canvas.width = width;
canvas.height = height;
canvas.style.width = `${width * scale}px`;
canvas.style.height = `${height * scale}px`;
const gl = canvas.getContext("webgl2", { alpha: true, premultipliedAlpha: true, antialias: false, stencil: true });

const compile = (type, source) => {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return shader;
};
const program = gl.createProgram();
gl.attachShader(program, compile(gl.VERTEX_SHADER, `#version 300 es
in vec2 position;
in vec4 colour;
uniform vec2 size;
out vec4 shade;
void main() {
  shade = colour;
  gl_Position = vec4(position / size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0);
}`));
gl.attachShader(program, compile(gl.FRAGMENT_SHADER, `#version 300 es
precision mediump float;
in vec4 shade;
out vec4 pixel;
void main() { pixel = shade; }`));
gl.linkProgram(program);
gl.useProgram(program);
gl.uniform2f(gl.getUniformLocation(program, "size"), width, height);

// Six vertices a quad, each x, y and a premultiplied colour.
const FLOATS = 6 * 6;
const quads = 1 + sizes.length;
const vertices = new Float32Array(quads * FLOATS);
const buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, vertices.byteLength, gl.DYNAMIC_DRAW);
const position = gl.getAttribLocation(program, "position");
const colour = gl.getAttribLocation(program, "colour");
gl.enableVertexAttribArray(position);
gl.enableVertexAttribArray(colour);
gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 24, 0);
gl.vertexAttribPointer(colour, 4, gl.FLOAT, false, 24, 8);
gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
gl.viewport(0, 0, width, height);

function quad(index, x, y, w, h, r, g, b, a) {
  let at = index * FLOATS;
  for (const [vx, vy] of [[x, y], [x + w, y], [x, y + h], [x, y + h], [x + w, y], [x + w, y + h]]) {
    vertices.set([vx, vy, r * a, g * a, b * a, a], at);
    at += 6;
  }
}

let time = 0;
let previous = performance.now();
function frame() {
  const t0 = performance.now();
  time += (t0 - previous) / 1000;
  previous = t0;
  quad(0, 0, 0, width, height, 0.1, 0.3, 0.4, 1);
  sizes.forEach(([w, h], i) => {
    const x = Math.round((37 * i + 11 * time * (1 + (i % 3))) % (width - w));
    const y = Math.round(6 + ((23 * i) % (height - h - 12)) + 2 * Math.sin(time + i));
    quad(1 + i, x, y, w, h, 0.8, 0.6, 0.3, 1);
  });
  gl.bufferSubData(gl.ARRAY_BUFFER, 0, vertices);
  gl.disable(gl.BLEND);
  gl.drawArrays(gl.TRIANGLES, 0, 6);
  gl.enable(gl.BLEND);
  gl.drawArrays(gl.TRIANGLES, 6, 6 * sizes.length);
  setTimeout(frame, Math.max(1, 1000 / fps - (performance.now() - t0)));
}
frame();
