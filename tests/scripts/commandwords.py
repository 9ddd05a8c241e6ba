#!/usr/bin/env python3
"""Prints the command words that shell scripts run, one a line, sorted and unique.

A word counts where a command starts: at the head of a line, after ; | & && || ( { $( and
backquotes, and after the keywords that lead into a command. Wrappers (timeout, env, exec, …)
are looked through to the command they run. Here-documents, comments, quoted text, variables
and case patterns are passed over. Functions the scripts define are left out; shell builtins
are the caller's to drop (bash knows them).

Usage: commandwords.py SCRIPT...
"""
import re
import shlex
import sys

LEADING_KEYWORDS = {"if", "then", "else", "elif", "do", "while", "until", "!", "time", "{", "(", "}"}
# Wrapper -> how many arguments follow it before the command (its options are passed over too).
WRAPPERS = {"timeout": 1, "exec": 0, "nice": 0, "nohup": 0, "command": 0, "env": 0,
            "setsid": 0, "setpriv": 0, "xargs": 0, "stdbuf": 0, "sudo": 0}
WORD = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.+-]*$")
SEPARATORS = {";", "|", "&", "&&", "||", "(", ")", "{", "}", "$(", "`", ";;", "|&"}


def strip_heredocs(text):
    lines = text.split("\n")
    out = []
    terminator = None
    for line in lines:
        if terminator is not None:
            if line.strip() == terminator:
                terminator = None
            continue
        match = re.search(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1", line)
        if match and "<<<" not in line[match.start():match.start() + 3]:
            terminator = match.group(2)
        out.append(line)
    return "\n".join(out)


ARITHMETIC = re.compile(r"\$?\(\((?:[^()]|\([^()]*\))*\)\)")


def tokens(line):
    line = ARITHMETIC.sub(" : ", line)  # $((...)) and ((...)) hold no commands
    line = re.sub(r"[0-9]*[<>]&[0-9-]*|&>>?", " > ", line)  # 2>&1, >&2, &>: no separators
    # Separators stand apart so that shlex sees them as words of their own.
    spaced = re.sub(r"(\$\(|&&|\|\||;;|[;|&(){}`])", r" \1 ", line)
    lexer = shlex.shlex(spaced, posix=True, punctuation_chars=False)
    lexer.whitespace_split = True
    lexer.commenters = "#"
    try:
        return list(lexer)
    except ValueError:  # an unbalanced quote: a line continued elsewhere
        return []


def defined_functions(text):
    return set(re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", text, re.M))


def command_words(text, functions):
    found = set()
    in_case = 0
    in_array = False
    # Lines continued with a backslash are one line.
    for raw in strip_heredocs(text).replace("\\\n", " ").split("\n"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        # The words of an array written over several lines are data.
        if in_array:
            in_array = not line.startswith(")")
            continue
        if re.match(r"^[A-Za-z_][A-Za-z0-9_]*\+?=\(", line) and ")" not in line:
            in_array = True
            continue
        line = re.sub(r"[A-Za-z_][A-Za-z0-9_]*\+?=\([^()]*\)", " ", line)
        if re.match(r"^case\b", line):
            in_case += 1
        if line == "esac" or line.startswith("esac"):
            in_case = max(0, in_case - 1)
            continue
        # A case pattern line: "pattern) command ;;" keeps only the command.
        if in_case and re.match(r"^[^()]*[^$(]\)", line) and not line.startswith("("):
            line = line.split(")", 1)[1]
        at_start = True
        after_wrapper = False
        skip = 0
        for token in tokens(line):
            if token in SEPARATORS:
                at_start = True
                after_wrapper = False
                skip = 0
                continue
            if not at_start:
                continue
            if skip:
                skip -= 1
                continue
            if token in LEADING_KEYWORDS:
                continue
            if re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", token):  # VAR=value before a command
                continue
            if token.startswith("-") and after_wrapper:  # timeout -s KILL, env -i
                continue
            if token in WRAPPERS:
                skip = WRAPPERS[token]
                after_wrapper = True
                continue
            at_start = False
            after_wrapper = False
            if token in ("for", "case", "function", "select", "[[", "[", "test", "local", "declare", "export",
                         "readonly", "return", "exit", "shift", "set", "unset", "source", ".", "read", "wait",
                         "trap", "eval", "cd", "echo", "printf", "true", "false", ":", "done", "fi", "esac",
                         "break", "continue", "in"):
                continue
            if WORD.match(token) and token not in functions:
                found.add(token)
    return found


def main(paths):
    texts = []
    for path in paths:
        with open(path, encoding="utf-8") as script:
            texts.append(script.read())
    # A function one script defines (a library the others source) is no program.
    functions = set().union(*(defined_functions(text) for text in texts))
    words = set()
    for text in texts:
        words |= command_words(text, functions)
    for word in sorted(words):
        print(word)


if __name__ == "__main__":
    main(sys.argv[1:])
