#!/usr/bin/env bash
# Makes, in FOLDER, a certificate authority of its own and the server certificates the TLS
# tests use, all with the openssl program and nothing kept between runs:
#   authority.pem              the authority (the one certificate the tests trust)
#   good.pem, good.key         for localhost and 127.0.0.1, signed by the authority
#   self-signed.pem/.key       for localhost, signed by nobody but itself
#   other-host.pem/.key        for other.example only, signed by the authority
#   expired.pem/.key           for localhost, signed by the authority, valid only in 2020
#   name-only.pem/.key         localhost in the subject's common name only, no alternative
#                              names, signed by the authority
# Usage: make_test_authority.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
mkdir -p "$1"
cd "$1"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
request() {  # NAME SUBJECT_ALT_NAMES
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$1" -addext "subjectAltName=$2" -out "$1.csr"
}
server_extensions="basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth"

key authority.key
openssl req -x509 -new -key authority.key -subj "/CN=Updater test authority" -days 2 \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -out authority.pem

sign() {  # NAME SUBJECT_ALT_NAMES
  request "$1" "$2"
  printf '%s\nsubjectAltName=%s\n' "$server_extensions" "$2" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA authority.pem -CAkey authority.key -CAcreateserial \
    -days 1 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
sign good "DNS:localhost,IP:127.0.0.1"
sign other-host "DNS:other.example"

key name-only.key
openssl req -new -key name-only.key -subj "/CN=localhost" -out name-only.csr
printf '%s\n' "$server_extensions" >name-only.ext
openssl x509 -req -in name-only.csr -CA authority.pem -CAkey authority.key -CAcreateserial \
  -days 1 -extfile name-only.ext -out name-only.pem 2>/dev/null

key self-signed.key
openssl req -x509 -new -key self-signed.key -subj "/CN=localhost" -days 1 \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -out self-signed.pem

# `openssl x509` cannot date a certificate back; `openssl ca` can, with a database of its own.
request expired "DNS:localhost,IP:127.0.0.1"
mkdir -p issued
: >index.txt
cat >ca.cnf <<CONF
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = issued
serial = ca.serial
default_md = sha256
policy = any
unique_subject = no
x509_extensions = server
[any]
commonName = supplied
[server]
$server_extensions
subjectAltName = DNS:localhost,IP:127.0.0.1
CONF
echo 01 >ca.serial
openssl ca -batch -config ca.cnf -cert authority.pem -keyfile authority.key -notext \
  -startdate 20200101000000Z -enddate 20201231000000Z -in expired.csr -out expired.pem 2>/dev/null
