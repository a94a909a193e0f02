// Writes web/public/tavrilume_3d.glb, the default model of the point cloud: a torus knot
// (three's own geometry generator) as one indexed mesh in a binary glTF file, so the model is
// ours and small. The output is committed; run again only to change it:
//   node web/tooling/makeModel.mjs [out.glb]
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { TorusKnotGeometry } from 'three';

const out = process.argv[2] ?? fileURLToPath(new URL('../public/tavrilume_3d.glb', import.meta.url));
const geometry = new TorusKnotGeometry(2, 0.6, 200, 24, 2, 3);
const positions = Float32Array.from(geometry.getAttribute('position').array);
const indices = Uint16Array.from(geometry.getIndex().array);

const min = [Infinity, Infinity, Infinity];
const max = [-Infinity, -Infinity, -Infinity];
for (let i = 0; i < positions.length; i++) {
  min[i % 3] = Math.min(min[i % 3], positions[i]);
  max[i % 3] = Math.max(max[i % 3], positions[i]);
}

const pad4 = (n) => (n + 3) & ~3;
const positionBytes = positions.byteLength;
const indexOffset = pad4(positionBytes);
const binLength = pad4(indexOffset + indices.byteLength);
const bin = Buffer.alloc(binLength);
Buffer.from(positions.buffer).copy(bin, 0);
Buffer.from(indices.buffer).copy(bin, indexOffset);

const gltf = {
  asset: { version: '2.0', generator: 'tavrilume makeModel' },
  scene: 0,
  scenes: [{ nodes: [0] }],
  nodes: [{ name: 'knot', mesh: 0 }],
  meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1, mode: 4 }] }],
  buffers: [{ byteLength: binLength }],
  bufferViews: [
    { buffer: 0, byteOffset: 0, byteLength: positionBytes, target: 34962 },
    { buffer: 0, byteOffset: indexOffset, byteLength: indices.byteLength, target: 34963 },
  ],
  accessors: [
    { bufferView: 0, componentType: 5126, count: positions.length / 3, type: 'VEC3', min, max },
    { bufferView: 1, componentType: 5123, count: indices.length, type: 'SCALAR' },
  ],
};
let json = Buffer.from(JSON.stringify(gltf), 'utf8');
json = Buffer.concat([json, Buffer.alloc(pad4(json.length) - json.length, 0x20)]);

const header = Buffer.alloc(12);
header.writeUInt32LE(0x46546c67, 0); // "glTF"
header.writeUInt32LE(2, 4);
header.writeUInt32LE(12 + 8 + json.length + 8 + bin.length, 8);
const chunk = (buf, type) => {
  const h = Buffer.alloc(8);
  h.writeUInt32LE(buf.length, 0);
  h.writeUInt32LE(type, 4);
  return Buffer.concat([h, buf]);
};
writeFileSync(out, Buffer.concat([header, chunk(json, 0x4e4f534a), chunk(bin, 0x004e4942)]));
console.log(`${out}: ${positions.length / 3} vertices, ${indices.length / 3} triangles`);
