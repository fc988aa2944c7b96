#!/usr/bin/env python3
"""The text files' survey, an older build against this one (docs/text-files.md).

  TextSurvey.py numbers SEED...  typed numbers and untouched round trips of the four number files
  TextSurvey.py parts SEED...    parts lists: ids a spreadsheet makes alike, renamed parts, untouched
  TextSurvey.py summary FILE     the rows of a run, summed by edit, writer (and answer) and build

Every export is read as a text editor leaves it and as LibreOffice (en-US with special numbers
off, en-US with special numbers on saved at full precision, de-DE) and Gnumeric's ssconvert
save it. The environment names the programs: SURVEY_OLD and SURVEY_NEW (text_survey built
against each tree, TextSurvey.cpp), STRINGS_OLD and STRINGS_NEW (each tree's
resources/lang/eng/strings.json), SAMPLE (an initialised project file, as scripts/run-sample
makes it) and WORK (a folder for the files). The rows go to WORK/<what>-<seeds>.json.
"""
import json, os, random, re, subprocess, sys, hashlib, shutil, tempfile

SAMPLE = os.environ.get('SAMPLE', '')
BUILDS = {'old': (os.environ.get('SURVEY_OLD', ''), os.environ.get('STRINGS_OLD', '')),
          'new': (os.environ.get('SURVEY_NEW', ''), os.environ.get('STRINGS_NEW', ''))}
WORK = os.environ.get('WORK', '.')
KINDS = ['CalcPartsList', 'PartsWeight', 'LeakWeight', 'TargetCavityWeight']
WRITERS = ['editor', 'lo-us', 'lo-us-special-full', 'lo-de', 'gnumeric']


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def prepare(seed, mode):
    d = f'{WORK}/{mode}-{seed}'
    if not os.path.exists(d + '/prepared.trv'):
        os.makedirs(d, exist_ok=True)
        run([BUILDS['new'][0], 'export', SAMPLE, str(seed), mode, d])
    return d


def convert(path, writer):
    """The file as the writer saves it, opened as tab-separated text (cached by content)."""
    if writer == 'editor':
        return path
    data = open(path, 'rb').read()
    key = hashlib.sha1(data + writer.encode()).hexdigest()[:16]
    out = f'{WORK}/conv/{key}.txt'
    if os.path.exists(out):
        return out
    os.makedirs(f'{WORK}/conv', exist_ok=True)
    if writer.startswith('lo'):
        lang = '1031' if writer == 'lo-de' else '1033'
        special = 'true' if 'special' in writer or writer == 'lo-de' else 'false'
        shown = 'false' if 'full' in writer else 'true'
        with tempfile.TemporaryDirectory(dir=WORK) as d:
            shutil.copy(path, d + '/f.csv')
            # Text import: tab, UTF-8, the language; saved as text with numbers unquoted,
            # as shown or at full precision.
            run(['timeout', '300', 'soffice', f'-env:UserInstallation=file://{WORK}/soffice-profile', '--headless',
                 '--norestore', f'--infilter=CSV:9,34,76,1,,{lang},false,{special}',
                 '--convert-to', f'csv:Text - txt - csv (StarCalc):9,34,76,1,,{lang},false,true,{shown}',
                 '--outdir', d + '/out', d + '/f.csv'])
            shutil.copy(d + '/out/f.csv', out)
    else:
        tmp = f'{WORK}/conv/{key}-in.txt'
        shutil.copy(path, tmp)
        run(['ssconvert', '-I', 'Gnumeric_stf:stf_csvtab', '-T', 'Gnumeric_stf:stf_assistant',
             '-O', 'separator="\t"', tmp, out])
        os.remove(tmp)
    return out


def read(build, prepared, kind, path, answer='none'):
    exe, strings = BUILDS[build]
    out = run([exe, 'read', prepared, kind, path, answer, strings])
    res = {'result': None, 'messages': [], 'questions': [], 'values': {}, 'parts': [], 'cavities': {}, 'leaks': {}}
    for line in out.split('\n'):
        if line.startswith('result '):
            res['result'] = int(line.split()[1])
        elif line.startswith('message: '):
            res['messages'].append(line[9:])
        elif line.startswith('question: '):
            res['questions'].append(line[10:])
        elif line.startswith('part '):
            res['parts'].append(line[5:])
        elif line.startswith('cavity '):
            _, i, name = line.split(' ', 2)
            res['cavities'][name] = int(i)
        elif line.startswith('leak '):
            _, i, name = line.split(' ', 2)
            res['leaks'][name] = int(i)
        elif line:
            f = line.split(' ')
            for b, v in enumerate(f[2:]):
                res['values'][(f[0], f[1], b)] = float(v)
    return res


def field_map(kind, text, prepared):
    """(line, field) of each value field of the export -> value key."""
    m = {}
    lines = text.split('\r\n')
    i = 0
    if kind == 'TargetCavityWeight':
        names = lines[0].split('\t')
        for b in range(1, len(lines)):
            if not lines[b]:
                break
            for k in range(1, len(names)):
                m[(b + 1, k + 1)] = ('target-weight', str(prepared['cavities'][names[k]]), b - 1)
        return m
    while i < len(lines):
        if not lines[i]:
            i += 1
            continue
        pid = lines[i].split('\t')[0]
        heading = lines[i + 1].split('\t')
        b = 0
        j = i + 2
        while j < len(lines) and lines[j]:
            for k in range(1, len(heading)):
                if kind == 'CalcPartsList':
                    if k == 2:
                        m[(j + 1, 3)] = ('tl-upper', pid, b)
                    if k == 3:
                        m[(j + 1, 4)] = ('tl-lower', pid, b)
                elif kind == 'PartsWeight':
                    if k == 1:
                        m[(j + 1, 2)] = ('weight', pid, b)
                    else:
                        m[(j + 1, k + 1)] = ('cavity-weight', f'{pid}:{prepared["cavities"][heading[k]]}', b)
                else:
                    m[(j + 1, k + 1)] = ('leak-weight', f'{pid}:{prepared["leaks"][heading[k]]}', b)
            b += 1
            j += 1
        i = j
    return m


def type_numbers(kind, text, fmap, rnd, count):
    """Edits `count` value fields as a user types them; returns the text and the typed fields."""
    lines = text.split('\r\n')
    typed = []
    cands = sorted(k for k in fmap if k[1] - 1 < len(lines[k[0] - 1].split('\t')) and lines[k[0] - 1].split('\t')[k[1] - 1] != '')
    rnd.shuffle(cands)
    for (ln, fd) in cands:
        if len(typed) >= count:
            break
        fields = lines[ln - 1].split('\t')
        old = fields[fd - 1]
        how = rnd.choice(['round', 'shown', 'shown', 'more'])
        if how == 'shown':
            if '.' not in old or not old.endswith('0'):
                continue
            new = old.rstrip('0').rstrip('.')
        elif how == 'more':
            new = old + '0'
        else:
            new = str(int(float(old)) + rnd.choice([2, 5, 10]))
        fields[fd - 1] = new
        lines[ln - 1] = '\t'.join(fields)
        typed.append((ln, fd, how, new, float(new)))
    return '\r\n'.join(lines), typed


def type_as_shown(text, fmap, rnd, share):
    """Types as shown, with fewer digits, over the fields whose written text ends in a zero:
    half of them (a tie; one more field typed where their count is odd is left out) or
    all but a third of them (more typed than left)."""
    lines = text.split('\r\n')
    zeros = []
    for (ln, fd) in sorted(fmap):
        fields = lines[ln - 1].split('\t')
        if fd - 1 < len(fields) and '.' in fields[fd - 1] and fields[fd - 1].endswith('0'):
            zeros.append((ln, fd))
    rnd.shuffle(zeros)
    count = len(zeros) // 2 if share == 'tie' else len(zeros) - len(zeros) // 3
    if share == 'tie' and len(zeros) % 2:
        # An odd count: one trailing zero is typed over with another number, so
        # the rest tie.
        ln, fd = zeros.pop()
        fields = lines[ln - 1].split('\t')
        fields[fd - 1] = str(int(float(fields[fd - 1])) + 3)
        lines[ln - 1] = '\t'.join(fields)
        typed = [(ln, fd, 'round', fields[fd - 1], float(fields[fd - 1]))]
    else:
        typed = []
    for (ln, fd) in zeros[:count]:
        fields = lines[ln - 1].split('\t')
        new = fields[fd - 1].rstrip('0').rstrip('.')
        fields[fd - 1] = new
        lines[ln - 1] = '\t'.join(fields)
        typed.append((ln, fd, 'shown', new, float(new)))
    return '\r\n'.join(lines), typed


def numbers(seeds):
    rows = []
    for seed in seeds:
        for mode in ['plain', 'sparse']:
            d = prepare(seed, mode)
            prepared_file = d + '/prepared.trv'
            base = read('new', prepared_file, 'none', d + '/PartsList.txt')
            for kind in KINDS:
                text = open(f'{d}/{kind}.txt', newline='').read()
                fmap = field_map(kind, text, base)
                for edit in ['untouched', 'typed', 'tie', 'majority']:
                    rnd = random.Random(seed * 1000 + KINDS.index(kind) * 10 + (mode == 'sparse'))
                    if edit == 'typed':
                        etext, typed = type_numbers(kind, text, fmap, rnd, 6 if kind != 'TargetCavityWeight' else 2)
                    elif edit in ('tie', 'majority'):
                        if mode != 'sparse':
                            continue
                        etext, typed = type_as_shown(text, fmap, rnd, edit)
                    else:
                        etext, typed = text, []
                    src = f'{d}/{kind}-{edit}.txt'
                    open(src, 'w', newline='').write(etext)
                    for writer in (WRITERS if edit in ('untouched', 'typed') else ['editor']):
                        path = convert(src, writer)
                        for build in ['old', 'new']:
                            r = read(build, prepared_file, kind, path)
                            typed_keys = {fmap[(t[0], t[1])] for t in typed}
                            changed = [k for k, v in r['values'].items() if k in base['values'] and base['values'][k] != v]
                            untouched_changed = [k for k in changed if k not in typed_keys and k[0] in
                                                 ('tl-upper', 'tl-lower', 'weight', 'cavity-weight', 'leak-weight', 'target-weight')]
                            res = {'arrived': 0, 'named': 0, 'lost': 0}
                            detail = []
                            msg = '\n'.join(r['messages'])
                            for (ln, fd, how, new, val) in typed:
                                key = fmap[(ln, fd)]
                                after = r['values'].get(key)
                                if after == val:
                                    res['arrived'] += 1
                                    st = 'arrived'
                                elif f'Line {ln}, field {fd}:' in msg:
                                    res['named'] += 1
                                    st = 'named'
                                elif after == base['values'][key]:
                                    res['lost'] += 1
                                    st = 'lost'
                                else:
                                    res['lost'] += 1
                                    st = f'other {after}'
                                detail.append((ln, fd, how, new, st))
                            rows.append({'seed': seed, 'mode': mode, 'kind': kind, 'edit': edit, 'writer': writer,
                                         'build': build, 'result': r['result'], 'values': len(fmap),
                                         'typed': len(typed), **res, 'untouched_changed': len(untouched_changed),
                                         'messages': len(r['messages']), 'msg': msg[:3000], 'detail': detail})
    return rows


def deleted_named(text):
    """The ids a message says are deleted with their limits (the notes' 2750, the question's 2900)."""
    ids = set()
    for m in re.finditer(r'(?:groups deleted|deletes these parts groups).*?\(\d+\): (.*?)\.(?: |\||$)', text, re.S):
        ids.update(x.strip() for x in m.group(1).split(','))
    return ids


def limits_of(r, pid):
    return {k: v for k, v in r['values'].items() if k[1] == pid and k[0].split('-')[0] in ('tl', 'sttl', 'dlf')}


def parts(seeds):
    rows = []
    for seed in seeds:
        for mode in ['alike', 'plain']:
            d = prepare(seed, mode)
            prepared_file = d + '/prepared.trv'
            base = read('new', prepared_file, 'none', d + '/PartsList.txt')
            ids = [p.split(' ')[0] for p in base['parts']]
            text = open(f'{d}/PartsList.txt', newline='').read()
            edits = {'untouched': text}
            if mode == 'plain':
                lines = text.split('\r\n')
                one = list(lines)
                for i, l in enumerate(one):
                    if l.startswith('#PART\tP03\t'):
                        f = l.split('\t')
                        f[2] = 'Rear ' + f[2]
                        one[i] = '\t'.join(f)
                edits['renamed-one'] = '\r\n'.join(one)
                every = [('\t'.join(l.split('\t')[:2] + ['New ' + l.split('\t')[2]] + l.split('\t')[3:])
                          if l.startswith('#PART\t') else l) for l in lines]
                edits['renamed-all'] = '\r\n'.join(every)
            for edit, etext in edits.items():
                src = f'{d}/PartsList-{edit}.txt'
                open(src, 'w', newline='').write(etext)
                for writer in WRITERS:
                    path = convert(src, writer)
                    for answer in (['none', 'yes', 'no'] if mode == 'alike' else ['yes']):
                        for build in ['old', 'new']:
                            r = read(build, prepared_file, 'PartsList', path, answer)
                            text_all = '\n'.join(r['messages'] + r['questions'])
                            after_ids = [p.split(' ')[0] for p in r['parts']]
                            lost_parts, unnamed, values_lost = [], [], 0
                            for pid in ids:
                                before = limits_of(base, pid)
                                after = limits_of(r, pid)
                                lost = sum(1 for k, v in before.items() if after.get(k) != v)
                                if lost:
                                    lost_parts.append(pid)
                                    values_lost += lost
                                    if pid not in deleted_named(text_all):
                                        unnamed.append(pid)
                            rows.append({'seed': seed, 'mode': mode, 'edit': edit, 'writer': writer, 'answer': answer,
                                         'build': build, 'result': r['result'], 'asked': len(r['questions']),
                                         'parts': len(after_ids), 'lost_parts': len(lost_parts),
                                         'values_lost': values_lost, 'unnamed': unnamed,
                                         'messages': len(r['messages']), 'msg': text_all[:3000]})
    return rows


def summary(path):
    rows = json.load(open(path))
    sums = {}
    for r in rows:
        if 'kind' in r:
            key = (r['edit'], r['writer'], r['build'])
            a = sums.setdefault(key, dict.fromkeys(['reads', 'values', 'typed', 'arrived', 'named', 'lost',
                                                    'untouched_changed', 'messages'], 0))
            a['reads'] += 1
            for k in list(a)[1:]:
                a[k] += r[k]
        else:
            key = (r['mode'], r['edit'], r['writer'], r['answer'], r['build'])
            a = sums.setdefault(key, {'reads': 0, 'results': set(), 'asked': 0, 'lost_parts': 0, 'values_lost': 0,
                                      'unnamed': 0})
            a['reads'] += 1
            a['results'].add(r['result'])
            a['asked'] += r['asked']
            a['lost_parts'] += r['lost_parts']
            a['values_lost'] += r['values_lost']
            a['unnamed'] += len(r['unnamed'])
    for key, a in sums.items():
        print(' '.join(f'{k:18}' for k in key), ' '.join(f'{k}={sorted(v) if isinstance(v, set) else v}'
                                                         for k, v in a.items()))


if __name__ == '__main__':
    what = sys.argv[1]
    if what == 'summary':
        summary(sys.argv[2])
        sys.exit(0)
    seeds = [int(s) for s in sys.argv[2:]]
    rows = numbers(seeds) if what == 'numbers' else parts(seeds)
    json.dump(rows, open(f'{WORK}/{what}-{"-".join(map(str, seeds))}.json', 'w'), indent=1)
    print(len(rows), 'rows')
