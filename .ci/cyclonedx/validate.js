// SPDX-License-Identifier: ISC
// Validates a CycloneDX 1.5 JSON document against the format's own JSON
// schema, with CycloneDX's library: prints what is wrong and exits 1.
'use strict'
const fs = require('fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

if (process.argv.length !== 3) {
  console.error('usage: node .ci/cyclonedx/validate.js FILE')
  process.exit(2)
}
const validator = new Validation.JsonStrictValidator('1.5')
validator.validate(fs.readFileSync(process.argv[2], 'utf8')).then((errors) => {
  if (errors === null) {
    console.log(`${process.argv[2]}: a valid CycloneDX 1.5 document`)
  } else {
    console.error(`${process.argv[2]}: not a valid CycloneDX 1.5 document: ${JSON.stringify(errors)}`)
    process.exit(1)
  }
}, (error) => {
  console.error(`${process.argv[2]}: cannot be validated: ${error.message}`)
  process.exit(1)
})
