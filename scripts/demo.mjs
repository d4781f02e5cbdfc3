// The library as an app sees it: loaded as the Node-API module "vornaltcore".
import path from 'node:path';

const lib = process.env.VORNALTCORE_LIB ?? path.resolve('build/release/libvornaltcore.so');
const module = { exports: {} };
process.dlopen(module, lib);
const core = module.exports;

console.log('library version :', core.vornalt_sdkcore_info());
console.log('package layer   :', core.vornalt_sdkcore_businessinfo());
