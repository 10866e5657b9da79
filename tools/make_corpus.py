#!/usr/bin/env python3
"""Writes the answer reader's seed corpus from the rows of its table tests.

Each row's input is placed where its step reads it in the dialogue: integer
rows first, real rows after a layer count of 2, name rows after a complete
half-space model.  Usage: tools/make_corpus.py [tests/fuzz/corpus/reader]
"""
import ast
import hashlib
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))
src = open(os.path.join(here, '..', 'tests', 'reader_test.cpp'), encoding='utf-8').read()
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'tests', 'fuzz', 'corpus', 'reader')
os.makedirs(out, exist_ok=True)

prefix = {'ReadInteger': b'', 'ReadReal': b'2\n', 'ReadName': b'1\n5\n'}
count = 0
for suite, body in re.findall(r'TEST\((ReadInteger|ReadReal|ReadName), Table\) \{(.*?)\n\}', src, re.S):
    for lit in re.findall(r'\{((?:"(?:[^"\\]|\\.)*"\s*)+)(?:s)?,\s*[VNF],', body):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', lit)
        text = ''.join(ast.literal_eval('"' + p + '"') for p in parts).encode('latin-1')
        data = prefix[suite] + text
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
        count += 1
print(f'{count} inputs written to {out}')
