#!/usr/bin/env python3
"""Writes the seeds of quendal-fuzz-serializer into corpus/serializer/: call sequences in
the fuzzer's input form (see SerializerFuzzer.cpp), each text made of the fuzzer's kPieces
where they fit and of single UTF-16 code units where not. Run it again after a change to
kPieces or to the input form."""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
CALLS = dict(BeginEnvelope=0, BeginBody=1, BeginElement=2, WriteText=3, EndElement=4, EndBody=5,
             EndEnvelope=6, Prepare=7, PrepareOnAHeldByte=15)


def units(text):
    raw = text.encode('utf-16-le', 'surrogatepass')
    return [raw[i] | raw[i + 1] << 8 for i in range(0, len(raw), 2)]


def read_pieces():
    """kPieces as code-unit lists, in the order of the array (one entry a line)."""
    source = open(os.path.join(HERE, 'SerializerFuzzer.cpp')).read()
    block = source[source.index('const std::u16string kPieces[] = {'):]
    block = block[:block.index('\n};')]
    pieces = []
    for line in block.split('\n')[1:]:
        literal = re.fullmatch(r'\s*u"(.*)",', line)
        # An entry not written as a literal (a noncharacter, a lone surrogate) keeps its place.
        pieces.append(units(literal.group(1).encode('ascii').decode('unicode_escape')) if literal else None)
    assert len(pieces) < 256
    return pieces


PIECES = read_pieces()
# Longest first, so that a text takes the fewest pieces.
BY_LENGTH = sorted((p for p in enumerate(PIECES) if p[1]), key=lambda p: -len(p[1]))


def text(value):
    if value is None:
        return bytes([0x80])  # no pieces, high bit: a null BSTR
    wide, body, count, i = units(value), b'', 0, 0
    while i < len(wide):
        for index, piece in BY_LENGTH:
            if wide[i:i + len(piece)] == piece:
                body += bytes([index])
                i += len(piece)
                break
        else:
            body += bytes([0xFF, wide[i] & 0xFF, wide[i] >> 8])
            i += 1
        count += 1
    assert count < 32, value
    return bytes([count]) + body


def calls(*sequence):
    return b''.join(bytes([CALLS[name]]) + b''.join(text(a) for a in args) for name, *args in sequence)


MESSAGE = 'http://velmar.example/message/'


def request(operation, parameters):
    """The calls of one of the client's requests."""
    sequence = [('BeginEnvelope', 'soap', 'STANDARD', ''), ('BeginBody', 'STANDARD'),
                ('BeginElement', operation, MESSAGE, 'NONE', 'q1')]
    for name, ns, value in parameters:
        sequence += [('BeginElement', name, ns, 'NONE', ''), ('WriteText', value), ('EndElement',)]
    return sequence + [('EndElement',), ('EndBody',), ('EndEnvelope',)]


SEEDS = {
    'read-request': calls(*request('Read', [('netId', '', '127.0.0.1.1.1'), ('nPort', '', '801'),
                                            ('indexGroup', '', '16416'), ('indexOffset', '', '1'),
                                            ('cbLen', '', '2')])),
    'write-request': calls(*request('Write', [('netId', 'xsd:string', '127.0.0.1.1.1'), ('nPort', '', '801'),
                                              ('indexGroup', '', '16416'), ('indexOffset', '', '3'),
                                              ('pData', '', 'R3L832U=')])),
    'default-namespaces': calls(
        ('BeginEnvelope', 'env', 'NONE', 'UTF-8'), ('BeginBody', 'NONE'),
        ('BeginElement', 'outer', 'urn:a', 'NONE', ''), ('BeginElement', 'same', 'urn:a', 'NONE', ''),
        ('BeginElement', 'reset', '', 'NONE', ''), ('BeginElement', 'plain', '', 'STANDARD', ''),
        ('EndElement',), ('EndElement',), ('EndElement',), ('EndElement',), ('EndBody',), ('EndEnvelope',)),
    'names-beyond-ascii': calls(
        ('BeginEnvelope', 'env', None, None), ('BeginBody', None),
        ('BeginElement', 'Gr\u00f6\u00dfe', 'urn:\u00e4', 'NONE', 'p\u00e4'),
        ('BeginElement', 'x\u4e2d', '', 'NONE', 'p\u00e4'),
        ('EndElement',), ('EndElement',), ('EndBody',), ('EndEnvelope',)),
    'hostile-texts': calls(
        ('BeginEnvelope', 'soap', 'STANDARD', 'utf-8'), ('BeginBody', 'STANDARD'),
        ('BeginElement', 't', 'urn:"a&<b>]]>\t\n\r', 'STANDARD', 'p'),
        ('WriteText', 'a<b>&c"d\'e]]>&amp;'), ('WriteText', '\r\n\t\r'),
        ('BeginElement', 'u', '', 'NONE', 'p'), ('WriteText', '\ud800x\udc00\U0001F600\ufffd'), ('EndElement',),
        ('WriteText', 'tail'), ('EndElement',), ('EndBody',), ('EndEnvelope',)),
    'misuse-then-request': calls(
        ('EndElement',), ('WriteText', 'x'), ('EndEnvelope',), ('BeginEnvelope', 'xmlns', 'NONE', ''),
        ('BeginEnvelope', 'soap', 'FANCY', ''), ('BeginEnvelope', 'soap', 'NONE', 'UTF-16'),
        ('BeginEnvelope', 'soap', 'NONE', ''), ('BeginElement', 'a', '', 'NONE', ''), ('BeginBody', 'standard'),
        ('BeginBody', 'NONE'), ('BeginElement', 'a b', '', 'NONE', ''), ('BeginElement', 'q1:Read', '', 'NONE', ''),
        ('BeginElement', '1a', '', 'NONE', ''), ('BeginElement', 'Read', '', 'NONE', 'zz'),
        ('BeginElement', 'a', 'urn:a', 'NONE', 'xml'), ('BeginElement', 'Read', '', 'NONX', ''),
        ('BeginElement', 'netId', '', 'NONE', ''), ('WriteText', 'a\x01'), ('WriteText', '\ufffe'), ('EndBody',),
        ('EndElement',), ('EndBody',), ('BeginEnvelope', 'soap', 'NONE', ''), ('EndEnvelope',),
        ('WriteText', 'late'), ('Prepare',), *request('Read', [('netId', '', 'x')])),
    'noncharacter-names': calls(
        ('BeginEnvelope', 'p\ufffe', 'NONE', ''), ('BeginEnvelope', 'env', 'NONE', ''), ('BeginBody', ''),
        ('BeginElement', 'a\ufffe', '', 'NONE', ''), ('BeginElement', 'a', 'urn:a', 'NONE', 'p\uffff'),
        ('BeginElement', '\u00b7\ufffd', 'urn:a', 'NONE', '\u0300'), ('WriteText', '\ufffd'), ('EndElement',),
        ('EndBody',), ('EndEnvelope',)),
    'envelope-prefix-redeclared': calls(
        ('BeginEnvelope', 'soap', 'STANDARD', ''), ('BeginBody', 'STANDARD'),
        ('BeginElement', 'Read', 'urn:a', 'STANDARD', 'soap'), ('BeginElement', 'Read', 'urn:a', 'NONE', 'soap'),
        ('BeginElement', 'inner', '', 'STANDARD', 'soap'), ('BeginElement', 'inner', '', 'NONE', 'soap'),
        ('EndElement',), ('EndElement',), ('BeginElement', 'after', '', 'STANDARD', ''), ('EndElement',),
        ('EndBody',), ('EndEnvelope',)),
    # A long text whose markup falls in the middle of a pair of blocks and in the block after,
    # written into the serializer's room, then into one the stream traded for it, then into a
    # stream that holds a byte already.
    'large-texts-streams-traded': calls(
        *request('Write', [('pData', '', 'QUJDREVGR0hJSktMTU5PUFFSU1RVVldY' * 3 + '<' + 'MDEyMzQ1Njc4OSs/' * 2)]),
        ('Prepare',), *request('Write', [('pData', '', 'QUJDREVGR0hJSktM&' + 'QUJDREVGR0hJSktMTU5PUFFSU1RVVldY' * 4)]),
        ('PrepareOnAHeldByte',), *request('Write', [('pData', '', 'MDEyMzQ1Njc4OSs/' * 5 + '>')])),
}

for seed, data in SEEDS.items():
    with open(os.path.join(HERE, 'corpus', 'serializer', seed), 'wb') as out:
        out.write(data)
