/ qsql.k: the q-sql rewriter: qrw takes a statement's text, qrwf a script's whole text, and
/ each answers the functional form of the select, exec, update and delete it holds; until
/ q-sql lands they give the text back as it stands
qrw:{x}
qrwf:{x}
