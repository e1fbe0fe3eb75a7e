"""What a running program and its helper processes use, read from /proc:
the process tree, proportional memory (PSS), threads and open files."""

import os


def proc_table():
    """pid -> (ppid, session) for every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), int(fields[3]))
    return table


def process_tree(root):
    """The root, its descendants, and whatever else shares its session (helpers
    that left the tree by forking twice stay in the session)."""
    table = proc_table()
    session = table.get(root, (0, None))[1]
    tree = {root}
    grew = True
    while grew:
        grew = False
        for pid, (ppid, sid) in table.items():
            if pid not in tree and (ppid in tree or (session is not None and sid == session)):
                tree.add(pid)
                grew = True
    return sorted(p for p in tree if p in table)


def command_name(pid):
    """The kernel's name of a process (its first 15 characters), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().rstrip("\n")
    except OSError:
        return None


def thread_names(pid):
    """Names of a process's threads (15 characters each, as the kernel keeps them)."""
    names = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return names
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names.append(f.read().rstrip("\n"))
        except OSError:
            pass
    return names


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def memory_kib(pid):
    """PSS, USS (private pages: what the process alone holds, whatever else
    maps the same libraries) and anonymous memory (heaps and stacks, which no
    other program's mappings move) from smaps_rollup, in KiB."""
    pss = private = anonymous = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
                elif line.startswith("Anonymous:"):
                    anonymous = int(line.split()[1])
    except OSError:
        pass
    return pss, private, anonymous


def pss_kib(pid):
    return memory_kib(pid)[0]


def tree_pss_mib(root):
    """PSS summed over the process tree (MiB), and how many processes it has."""
    pids = process_tree(root)
    return sum(pss_kib(p) for p in pids) / 1024, len(pids)


def cpu_seconds(pid):
    """User and system CPU time a process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def tree_cpu(root):
    """pid -> CPU seconds used so far, for every process of the tree."""
    return {pid: cpu_seconds(pid) for pid in process_tree(root)}


def cpu_since(root, before):
    """CPU seconds the tree used since `before` (a `tree_cpu` of it); a
    process that started since counts from its start."""
    return sum(cpu - before.get(pid, 0.0) for pid, cpu in tree_cpu(root).items())


def is_web_process(pid):
    return (command_name(pid) or "").startswith("WebKitWebProces")


def web_processes(root):
    """The web engine's page processes under `root`."""
    return [p for p in process_tree(root) if is_web_process(p)]


def other_web_processes(root):
    """The web engine's page processes on the machine outside `root`'s tree:
    they share the engine's libraries, and so lower the tree's PSS."""
    tree = set(process_tree(root))
    return [p for p in proc_table() if p not in tree and is_web_process(p)]
