"""A real program's system calls failed, or the program killed at one, through strace.

A clean run is traced first; the calls it makes from a point on, each
occurrence counted from the program's start, are the table of attacks.
Each attack reruns the program with strace failing that one occurrence (or
every one of its kind from then on), or killing the program there. The
history's and the record's fault tests build on this.
"""

import collections
import concurrent.futures
import os
import re
import subprocess

# The allocator's, the thread library's and the exit's calls: no program's own work.
RUNTIME_CALLS = frozenset({"mmap", "munmap", "mprotect", "mremap", "brk", "madvise", "futex", "rt_sigaction",
                           "rt_sigprocmask", "exit_group", "getpid", "gettid", "sched_yield", "getrandom"})
NO_INJECTION_MESSAGE = "no injected fault took effect: is strace working here?"


def main_thread_calls(trace):
    """(name, line) of each call of the first thread, a call another thread interrupted joined again."""
    calls, main_pid, unfinished = [], None, None
    for line in open(trace, errors="replace"):
        resumed = re.match(r"(\d+)\s+<\.\.\. \w+ resumed>(.*)", line)
        match = re.match(r"(\d+)\s+(\w+)\(", line)
        pid = (resumed or match).group(1) if (resumed or match) else None
        main_pid = main_pid or pid
        if pid != main_pid:
            continue
        if resumed and unfinished:
            name, start = unfinished
            calls.append((name, start + resumed.group(2)))
            unfinished = None
        elif match and line.rstrip().endswith("<unfinished ...>"):
            unfinished = (match.group(2), line.rstrip()[:-len("<unfinished ...>")].rstrip())
        elif match:
            calls.append((match.group(2), line))
    return calls


def traced_calls(command, trace, timeout, extra=(), env=None):
    """The main thread's calls of one clean run of command under strace (extra: more of its options)."""
    subprocess.run(["strace", "-f", "-qq", "-o", trace, *extra, *command], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    return main_thread_calls(trace)


def occurrences(calls, start, end=None, left_out=lambda name, line: False):
    """(name, N), sorted, for each of calls[start + 1:end] that left_out keeps:
    the call's Nth of its name since the program began, as strace's when= counts.
    left_out sees every call up to end in order, so that it may follow what
    earlier calls made (a descriptor's pipe)."""
    counted = collections.Counter()
    table = []
    for index, (name, line) in enumerate(calls[:end]):
        counted[name] += 1
        if not left_out(name, line) and index > start:
            table.append((name, counted[name]))
    return sorted(table)


def injected(name, when, action, from_then_on=False):
    """strace's options that make the when-th call of name do action, one of
    its inject= actions ("error=EIO", "signal=SIGKILL", "delay_exit=MICROSECONDS")."""
    return ["-e", f"trace={name}", "-e", f"inject={name}:{action}:when={when}{'+' if from_then_on else ''}"]


def under_strace(command, injection):
    """command run by strace with the injection's options, its trace thrown away."""
    return ["strace", "-f", "-qq", "-o", "/dev/null", *injection, *command]


def run_all(jobs):
    """Each job (function, arguments) run on a pool of threads; the results in the jobs' order."""
    workers = max(2, min(12, os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(lambda job: job[0](*job[1]), jobs))


def took_effect(verdicts, error, kill):
    """Whether an injected error and a kill were each seen to work: an
    injection that never takes effect would prove nothing."""
    return bool(verdicts[error] and verdicts[kill])
