// Runs the Khronos glTF Validator on each glTF or GLB file named on the command line, with its
// external files read beside it, and prints each report. Exits 1 when a report has an error
// (or a file cannot be validated), 0 otherwise.
//
// The validator is the npm package gltf-validator that `scripts/setup.sh test` installs under
// build/node; GLTF_VALIDATOR names another copy.
//
// Usage: node tests/cli/validate_gltf.js FILE...
'use strict';
const fs = require('fs');
const path = require('path');

const validator = require(process.env.GLTF_VALIDATOR ||
                          path.join(__dirname, '../../build/node/node_modules/gltf-validator'));

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri : path.basename(file),
        maxIssues : 100,
        externalResourceFunction : (uri) =>
            fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
    });
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                `${issues.numInfos} infos, ${issues.numHints} hints`);
    for (const message of issues.messages)
        console.log(`  ${['error', 'warning', 'info', 'hint'][message.severity]} ` +
                    `${message.code} ${message.pointer || ''}: ${message.message}`);
    return issues.numErrors === 0;
}

async function main(files) {
    if (files.length === 0) {
        console.error('usage: node validate_gltf.js FILE...');
        return false;
    }
    let passed = true;
    for (const file of files) {
        try {
            passed = (await validate(file)) && passed;
        } catch (error) {
            console.log(`${file}: cannot be validated: ${error}`);
            passed = false;
        }
    }
    return passed;
}

main(process.argv.slice(2)).then((passed) => process.exit(passed ? 0 : 1));
