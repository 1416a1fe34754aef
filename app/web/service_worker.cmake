# cmake -DSITE=DIR -DTEMPLATE=sw.js -DFILES="a;b;..." -P service_worker.cmake: writes
# DIR/sw.js from the template, with each file it keeps and its SHA-256 (the scope's own './'
# being index.html), and a version that is a hash of all of them and of the template, so that
# any change to the site, or to the worker's code alone, is a new worker and cache.
cmake_minimum_required(VERSION 3.25)
set(hashes)
file(SHA256 ${SITE}/index.html hash)
set(listed "'./': '${hash}'")
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  string(APPEND listed ",\n  '${file}': '${hash}'")
endforeach()
file(SHA256 ${TEMPLATE} hash)
string(APPEND hashes "sw.js ${hash}\n")
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 VERSION)
file(READ ${TEMPLATE} worker)
string(REPLACE "@VERSION@" ${VERSION} worker "${worker}")
string(REPLACE "@HASHES@" "\n  ${listed}\n" worker "${worker}")
file(WRITE ${SITE}/sw.js "${worker}")
