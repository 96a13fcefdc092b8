// Loads a GLB with three.js's GLTFLoader, as a web viewer would, and prints as JSON what it made
// of each node drawn with instances: {"name", "count", "first", "last"}, first and last being the
// column-major 4 x 4 matrices of its first and last instance (its InstancedMesh's, times the
// mesh's own world matrix). Exits 1 when the file does not load.
//
// three.js comes from build/node (tests/node's pinned packages; THREE_MODULES names another
// node_modules). No shim for browser objects is needed for a model without textures: the loader
// reads the GLB from an ArrayBuffer and decodes no image.
//
// Usage: node tests/cli/three_instances.mjs FILE.glb
import { readFileSync } from 'fs';
import { dirname, join } from 'path';
import { fileURLToPath, pathToFileURL } from 'url';

const modules = process.env.THREE_MODULES ||
                join(dirname(fileURLToPath(import.meta.url)), '../../build/node/node_modules');
const { GLTFLoader } =
    await import(pathToFileURL(join(modules, 'three/examples/jsm/loaders/GLTFLoader.js')).href);
const THREE = await import(pathToFileURL(join(modules, 'three/build/three.module.js')).href);

const file = process.argv[2];
const bytes = readFileSync(file);
const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
new GLTFLoader().parse(data, '', (gltf) => {
    gltf.scene.updateMatrixWorld(true);
    const found = [];
    gltf.scene.traverse((object) => {
        if (!object.isInstancedMesh) return;
        const matrixOf = (k) => {
            const m = new THREE.Matrix4();
            object.getMatrixAt(k, m);
            return Array.from(m.premultiply(object.matrixWorld).elements);
        };
        found.push({name : object.name, count : object.count, first : matrixOf(0),
                    last : matrixOf(object.count - 1)});
    });
    console.log(JSON.stringify(found));
}, (error) => {
    console.error(`${file}: ${error.message || error}`);
    process.exit(1);
});
