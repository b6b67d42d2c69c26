-- Financial governance: treasurers and administrators submit expenses and offline income with
-- documents, a review conversation follows, and an administrator decides. The records' tables
-- exist since 0026 with their read rights; this adds the writes, the documents, the thread, the
-- audit trail, the balance ledger, the one function that decides a record and posts it, and the
-- document bucket's rights.
--
-- Clients create records only as "pending" and change no status or review column, except that an
-- administrator's thread message may turn a record that is not final into "queried". Every
-- decision goes through review_financial_record, which locks the row and writes the status, the
-- review columns, the audit row and both ledger rows (or the thread message) in one transaction;
-- unique keys on both ledgers leave one posting per record whatever runs twice.

-- Who is calling ----------------------------------------------------------------------------------

-- The caller's association while the caller is an active treasurer or administrator of it, else
-- null. Policies call it as (select ...), once per statement.
create or replace function kelmar.governance_association() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.association_id from public.users u
  where u.id = auth.uid() and u.is_active is not false
    and kelmar.norm_role(u.role_slug) in ('assoc_admin', 'treasurer')
$$;

-- The same for an active administrator alone.
create or replace function kelmar.governance_admin_association() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.association_id from public.users u
  where u.id = auth.uid() and u.is_active is not false
    and kelmar.norm_role(u.role_slug) = 'assoc_admin'
$$;

-- The name stored beside a user's id: first and last name, else the e-mail address.
create or replace function kelmar.governance_display_name(p_user uuid) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce(nullif(concat_ws(' ', nullif(btrim(u.first_name), ''),
                                        nullif(btrim(u.last_name), '')), ''),
                  nullif(btrim(u.email), ''), '')
  from public.users u where u.id = p_user
$$;

-- Whether record `p_id` of kind `p_type` belongs to association `a`.
create or replace function kelmar.governance_record_in(a uuid, p_type text, p_id uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select case p_type
           when 'expense' then exists (select 1 from public.expenses e
                                       where e.id = p_id and e.association_id = a)
           when 'offline_payment' then exists (select 1 from public.offline_payments o
                                               where o.id = p_id and o.association_id = a)
           else false
         end
$$;

-- Tags: at most 20, each 1 to 50 characters.
create or replace function kelmar.governance_tags_ok(p_tags text[]) returns boolean
language sql immutable set search_path = '' as $$
  select p_tags is null
         or (coalesce(cardinality(p_tags), 0) <= 20
             and not exists (select 1 from unnest(p_tags) t
                             where t is null or char_length(t) not between 1 and 50))
$$;

revoke execute on function kelmar.governance_association(), kelmar.governance_admin_association(),
  kelmar.governance_display_name(uuid), kelmar.governance_record_in(uuid, text, uuid),
  kelmar.governance_tags_ok(text[]) from public;
grant execute on function kelmar.governance_association(), kelmar.governance_admin_association(),
  kelmar.governance_display_name(uuid), kelmar.governance_record_in(uuid, text, uuid),
  kelmar.governance_tags_ok(text[]) to authenticated, service_role;

-- The records ---------------------------------------------------------------------------------------

alter table public.expenses
  add constraint expenses_title_length check (char_length(title) between 1 and 200),
  add constraint expenses_currency_length check (currency is null
                                                 or char_length(currency) between 1 and 10),
  add constraint expenses_vendor_length check (char_length(vendor_name) <= 200),
  add constraint expenses_method_length check (char_length(payment_method) <= 100),
  add constraint expenses_description_length check (char_length(description) <= 4000),
  add constraint expenses_notes_length check (char_length(notes) <= 4000),
  add constraint expenses_category_length check (char_length(category) <= 50),
  add constraint expenses_urgency_length check (char_length(urgency) <= 50),
  add constraint expenses_review_note_length check (char_length(review_note) <= 4000),
  add constraint expenses_tags_ok check (kelmar.governance_tags_ok(tags));

alter table public.offline_payments
  add constraint offline_payments_title_length check (char_length(title) between 1 and 200),
  add constraint offline_payments_currency_length check (currency is null
                                                         or char_length(currency) between 1 and 10),
  add constraint offline_payments_source_length check (char_length(source_name) <= 200),
  add constraint offline_payments_reference_length check (char_length(transaction_reference) <= 200),
  add constraint offline_payments_received_length check (char_length(received_by_name) <= 200),
  add constraint offline_payments_description_length check (char_length(description) <= 4000),
  add constraint offline_payments_category_length check (char_length(category) <= 50),
  add constraint offline_payments_method_length check (char_length(payment_method) <= 50),
  add constraint offline_payments_review_note_length check (char_length(review_note) <= 4000),
  add constraint offline_payments_tags_ok check (kelmar.governance_tags_ok(tags));

-- A client's insert is a new pending record of the caller, stamped by the server; a client's
-- update is only an administrator turning a record that is not final into "queried".
create or replace function kelmar.governance_record_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_links jsonb;
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.status is distinct from 'pending' then
      raise exception 'new financial records are pending' using errcode = '42501';
    end if;
    if new.reviewed_by is not null or new.reviewed_by_name is not null
       or new.reviewed_at is not null or new.review_note is not null then
      raise exception 'review values are written by the review' using errcode = '42501';
    end if;
    if new.created_by is distinct from auth.uid() then
      raise exception 'a record is created by the caller' using errcode = '42501';
    end if;
    v_links := to_jsonb(new) - array['id'];
    if coalesce(v_links ->> 'linked_project_id', v_links ->> 'linked_meeting_id',
                v_links ->> 'linked_event_id', v_links ->> 'linked_member_id',
                v_links ->> 'linked_fundraiser_id') is not null then
      raise exception 'links are not written by clients' using errcode = '42501';
    end if;
    new.created_by_name := kelmar.governance_display_name(auth.uid());
    new.created_at := now();
    new.updated_at := now();
    return new;
  end if;
  if not kelmar.changed_columns(to_jsonb(old), to_jsonb(new)) <@ array['status', 'updated_at']
     or new.status is distinct from 'queried'
     or old.status not in ('pending', 'queried') then
    raise exception 'only the review changes a financial record' using errcode = '42501';
  end if;
  new.updated_at := now();
  return new;
end
$$;

create trigger expenses_governance_guard before insert or update on public.expenses
  for each row execute function kelmar.governance_record_guard();
create trigger offline_payments_governance_guard before insert or update on public.offline_payments
  for each row execute function kelmar.governance_record_guard();

create policy expenses_insert on public.expenses for insert to authenticated
  with check (association_id = (select kelmar.governance_association()));
create policy offline_payments_insert on public.offline_payments for insert to authenticated
  with check (association_id = (select kelmar.governance_association()));
create policy expenses_update on public.expenses for update to authenticated
  using (association_id = (select kelmar.governance_admin_association()))
  with check (association_id = (select kelmar.governance_admin_association()));
create policy offline_payments_update on public.offline_payments for update to authenticated
  using (association_id = (select kelmar.governance_admin_association()))
  with check (association_id = (select kelmar.governance_admin_association()));

-- Review columns are never in a client's grant.
grant insert (association_id, title, category, amount, currency, expense_date, vendor_name,
              payment_method, description, linked_project_id, linked_meeting_id,
              linked_event_id, urgency, notes, tags, status, created_by, created_by_name,
              created_at, updated_at)
  on public.expenses to authenticated;
grant insert (association_id, title, category, source_name, amount, currency, payment_method,
              transaction_reference, payment_date, received_by_name, description,
              linked_member_id, linked_project_id, linked_event_id, linked_fundraiser_id, tags,
              status, created_by, created_by_name, created_at, updated_at)
  on public.offline_payments to authenticated;
grant update (status, updated_at) on public.expenses, public.offline_payments to authenticated;

select kelmar.restrict_writes_to_open_associations('public.expenses');
select kelmar.restrict_writes_to_open_associations('public.offline_payments');

-- Documents, the thread and the audit trail ---------------------------------------------------------

create table public.financial_documents (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  record_type text not null check (record_type in ('expense', 'offline_payment')),
  record_id uuid not null,
  file_name text not null check (char_length(file_name) between 1 and 255),
  storage_bucket text not null default 'financial-governance-documents'
    check (storage_bucket = 'financial-governance-documents'),
  storage_path text not null check (char_length(storage_path) between 1 and 1024),
  content_type text check (char_length(content_type) <= 255),
  file_size bigint check (file_size >= 0),
  uploaded_by uuid references public.users (id) on delete set null,
  uploaded_by_name text,
  uploaded_at timestamptz default now()
);
create index financial_documents_association on public.financial_documents
  (association_id, uploaded_at desc);

create table public.financial_review_threads (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  record_type text not null check (record_type in ('expense', 'offline_payment')),
  record_id uuid not null,
  message text not null check (char_length(message) between 1 and 4000),
  created_by uuid references public.users (id) on delete set null,
  created_by_name text,
  is_admin_query boolean not null default false,
  created_at timestamptz default now()
);
create index financial_review_threads_association on public.financial_review_threads
  (association_id, created_at desc);

create table public.financial_approvals (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  record_type text not null check (record_type in ('expense', 'offline_payment')),
  record_id uuid not null,
  action text not null check (action in ('submitted', 'approved', 'rejected', 'queried')),
  previous_status text,
  new_status text not null,
  actor_id uuid references public.users (id) on delete set null,
  actor_name text,
  note text check (char_length(note) <= 4000),
  created_at timestamptz default now()
);
create index financial_approvals_record on public.financial_approvals (record_id);

create table public.financial_balance_ledger (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  source_type text not null check (source_type in ('expense', 'offline_payment')),
  source_id uuid not null,
  direction text not null check (direction in ('debit', 'credit')),
  amount numeric(14, 2) not null check (amount > 0),
  currency text,
  description text,
  posted_by uuid references public.users (id) on delete set null,
  posted_by_name text,
  posted_at timestamptz default now(),
  metadata jsonb default '{}',
  unique (association_id, source_type, source_id)
);

-- One governance posting per record in the association's finance ledger too.
create unique index finance_ledger_entries_governance_once on public.finance_ledger_entries
  (association_id, (metadata ->> 'source_type'), (metadata ->> 'source_id'))
  where entry_type in ('approved_expense', 'approved_offline_income');

-- A client's document, message or submission row: for a record of the caller's association, in
-- the caller's name, stamped by the server.
create or replace function kelmar.governance_child_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  if not kelmar.governance_record_in(new.association_id, new.record_type, new.record_id) then
    raise exception 'no such financial record' using errcode = '42501';
  end if;
  if tg_table_name = 'financial_documents' then
    if new.uploaded_by is distinct from auth.uid()
       or split_part(new.storage_path, '/', 1) <> new.association_id::text then
      raise exception 'a document is the caller''s, under the association' using errcode = '42501';
    end if;
    new.uploaded_by_name := kelmar.governance_display_name(auth.uid());
    new.uploaded_at := now();
  elsif tg_table_name = 'financial_review_threads' then
    if new.created_by is distinct from auth.uid() or new.is_admin_query then
      raise exception 'a message is the caller''s own reply' using errcode = '42501';
    end if;
    new.created_by_name := kelmar.governance_display_name(auth.uid());
    new.created_at := now();
  else
    if new.actor_id is distinct from auth.uid() or new.action <> 'submitted'
       or new.previous_status is not null or new.new_status <> 'pending' then
      raise exception 'clients record only their own submissions' using errcode = '42501';
    end if;
    new.actor_name := kelmar.governance_display_name(auth.uid());
    new.created_at := now();
  end if;
  return new;
end
$$;

create trigger financial_documents_guard before insert on public.financial_documents
  for each row execute function kelmar.governance_child_guard();
create trigger financial_review_threads_guard before insert on public.financial_review_threads
  for each row execute function kelmar.governance_child_guard();
create trigger financial_approvals_guard before insert on public.financial_approvals
  for each row execute function kelmar.governance_child_guard();

alter table public.financial_documents enable row level security;
alter table public.financial_review_threads enable row level security;
alter table public.financial_approvals enable row level security;
alter table public.financial_balance_ledger enable row level security;

create policy financial_documents_select on public.financial_documents for select
  to authenticated using (association_id = (select kelmar.governance_association())
                          or (select kelmar.is_staff()));
create policy financial_documents_insert on public.financial_documents for insert
  to authenticated with check (association_id = (select kelmar.governance_association()));
create policy financial_review_threads_select on public.financial_review_threads for select
  to authenticated using (association_id = (select kelmar.governance_association())
                          or (select kelmar.is_staff()));
create policy financial_review_threads_insert on public.financial_review_threads for insert
  to authenticated with check (association_id = (select kelmar.governance_association()));
create policy financial_approvals_select on public.financial_approvals for select
  to authenticated using (association_id = (select kelmar.governance_association())
                          or (select kelmar.is_staff()));
create policy financial_approvals_insert on public.financial_approvals for insert
  to authenticated with check (association_id = (select kelmar.governance_association()));
create policy financial_balance_ledger_select on public.financial_balance_ledger for select
  to authenticated using (association_id = (select kelmar.governance_association())
                          or (select kelmar.is_staff()));

revoke all on public.financial_documents, public.financial_review_threads,
  public.financial_approvals, public.financial_balance_ledger from anon, authenticated;
grant select on public.financial_documents, public.financial_review_threads,
  public.financial_approvals, public.financial_balance_ledger to authenticated;
grant insert (association_id, record_type, record_id, file_name, storage_bucket, storage_path,
              content_type, file_size, uploaded_by, uploaded_by_name, uploaded_at)
  on public.financial_documents to authenticated;
grant insert (association_id, record_type, record_id, message, created_by, created_by_name,
              is_admin_query, created_at)
  on public.financial_review_threads to authenticated;
grant insert (association_id, record_type, record_id, action, previous_status, new_status,
              actor_id, actor_name, note, created_at)
  on public.financial_approvals to authenticated;
grant all on public.financial_documents, public.financial_review_threads,
  public.financial_approvals, public.financial_balance_ledger to service_role;

select kelmar.restrict_writes_to_open_associations('public.financial_documents');
select kelmar.restrict_writes_to_open_associations('public.financial_review_threads');
select kelmar.restrict_writes_to_open_associations('public.financial_approvals');
select kelmar.restrict_writes_to_open_associations('public.financial_balance_ledger');

-- The finance managers' own ledger rows stay theirs; governance postings come only from the
-- review below.
drop policy finance_ledger_entries_insert on public.finance_ledger_entries;
create policy finance_ledger_entries_insert on public.finance_ledger_entries for insert
  to authenticated
  with check (kelmar.is_finance_manager(association_id)
              and entry_type not in ('approved_expense', 'approved_offline_income')
              and (payment_id is null
                   or kelmar.finance_payment_approved(payment_id, association_id)));

-- The decision ----------------------------------------------------------------------------------

-- Approves, rejects or queries one record of the caller's association as its active
-- administrator, all or nothing: the row is locked, a final record is refused, and an approval
-- posts both ledger rows at most once. Returns what the client's notice and log entry need.
create or replace function public.review_financial_record(p_record_type text, p_record_id uuid,
                                                          p_action text, p_note text)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_uid uuid := auth.uid();
  v_association uuid;
  v_name text;
  v_note text := btrim(coalesce(p_note, ''));
  v_title text;
  v_created_by uuid;
  v_amount numeric(14, 2);
  v_currency text;
  v_previous text;
  v_status text;
  v_now timestamptz := now();
  v_expense boolean := p_record_type = 'expense';
  v_description text;
  v_direction text;
begin
  if v_uid is null then
    raise exception 'Please sign in to manage financial records.' using errcode = '42501';
  end if;
  if p_record_type is null or p_record_type not in ('expense', 'offline_payment')
     or p_action is null or p_action not in ('approve', 'reject', 'query')
     or p_record_id is null then
    raise exception 'unknown record type or action' using errcode = '22023';
  end if;
  select u.association_id into v_association from public.users u
  where u.id = v_uid and u.is_active is not false and kelmar.norm_role(u.role_slug) = 'assoc_admin';
  if v_association is null then
    raise exception 'Only association admins can approve, reject, or query financial records.'
      using errcode = '42501';
  end if;
  -- Definer rights skip the write policies, so the pause rule is checked here.
  if not kelmar.caller_can_write() then
    raise exception 'the association is not open for changes' using errcode = '42501';
  end if;
  if p_action = 'reject' and v_note = '' then
    raise exception 'A rejection reason is required.' using errcode = '22023';
  end if;
  if p_action = 'query' and v_note = '' then
    raise exception 'Please enter a query message.' using errcode = '22023';
  end if;
  if char_length(v_note) > 4000 then
    raise exception 'the note is too long' using errcode = '22001';
  end if;

  if v_expense then
    select e.title, e.created_by, e.amount, e.currency, e.status
      into v_title, v_created_by, v_amount, v_currency, v_previous
    from public.expenses e where e.id = p_record_id and e.association_id = v_association
    for update;
  else
    select o.title, o.created_by, o.amount, o.currency, o.status
      into v_title, v_created_by, v_amount, v_currency, v_previous
    from public.offline_payments o where o.id = p_record_id and o.association_id = v_association
    for update;
  end if;
  if not found then
    raise exception '%', case when p_action <> 'approve' then 'Financial record not found.'
                              when v_expense then 'Expense not found.'
                              else 'Offline payment not found.' end
      using errcode = 'P0002';
  end if;
  if v_previous in ('approved', 'rejected', 'cancelled') then
    raise exception 'This record has already been finalized and cannot be reviewed again.'
      using errcode = 'P0001';
  end if;

  v_name := kelmar.governance_display_name(v_uid);
  v_status := case p_action when 'approve' then 'approved' when 'reject' then 'rejected'
                            else 'queried' end;
  if v_expense then
    update public.expenses set
      status = v_status,
      reviewed_by = case when p_action = 'query' then reviewed_by else v_uid end,
      reviewed_by_name = case when p_action = 'query' then reviewed_by_name else v_name end,
      reviewed_at = case when p_action = 'query' then reviewed_at else v_now end,
      review_note = case p_action when 'approve' then '' when 'reject' then v_note
                                  else review_note end,
      updated_at = v_now
    where id = p_record_id;
  else
    update public.offline_payments set
      status = v_status,
      reviewed_by = case when p_action = 'query' then reviewed_by else v_uid end,
      reviewed_by_name = case when p_action = 'query' then reviewed_by_name else v_name end,
      reviewed_at = case when p_action = 'query' then reviewed_at else v_now end,
      review_note = case p_action when 'approve' then '' when 'reject' then v_note
                                  else review_note end,
      updated_at = v_now
    where id = p_record_id;
  end if;

  insert into public.financial_approvals (association_id, record_type, record_id, action,
                                          previous_status, new_status, actor_id, actor_name,
                                          note, created_at)
  values (v_association, p_record_type, p_record_id, v_status,
          case when p_action = 'approve' and v_previous not in ('pending', 'queried')
               then 'pending' else v_previous end,
          v_status, v_uid, v_name, v_note, v_now);

  if p_action = 'approve' then
    v_description := case when v_expense then 'Approved expense: ' else 'Approved offline income: '
                     end || v_title;
    v_direction := case when v_expense then 'debit' else 'credit' end;
    insert into public.financial_balance_ledger (association_id, source_type, source_id,
                                                 direction, amount, currency, description,
                                                 posted_by, posted_by_name, posted_at, metadata)
    values (v_association, p_record_type, p_record_id, v_direction, v_amount, v_currency,
            v_description, v_uid, v_name, v_now,
            jsonb_build_object('source_type', p_record_type, 'source_id', p_record_id::text))
    on conflict (association_id, source_type, source_id) do nothing;
    insert into public.finance_ledger_entries (association_id, entry_type, direction, amount,
                                               currency, status, description, occurred_at,
                                               created_by, metadata)
    values (v_association,
            case when v_expense then 'approved_expense' else 'approved_offline_income' end,
            v_direction, v_amount, v_currency, 'posted', v_description, v_now, v_uid,
            jsonb_build_object('source_type', p_record_type, 'source_id', p_record_id::text,
                               'governance_posted', true))
    on conflict (association_id, (metadata ->> 'source_type'), (metadata ->> 'source_id'))
      where entry_type in ('approved_expense', 'approved_offline_income')
      do nothing;
  else
    insert into public.financial_review_threads (association_id, record_type, record_id, message,
                                                 created_by, created_by_name, is_admin_query,
                                                 created_at)
    values (v_association, p_record_type, p_record_id, v_note, v_uid, v_name, true, v_now);
  end if;

  return jsonb_build_object('status', v_status, 'previous_status', v_previous,
                            'title', v_title, 'created_by', v_created_by, 'amount', v_amount,
                            'currency', v_currency, 'reviewer_name', v_name);
end
$$;

revoke execute on function public.review_financial_record(text, uuid, text, text) from public;
grant execute on function public.review_financial_record(text, uuid, text, text)
  to authenticated, service_role;

-- Document files ----------------------------------------------------------------------------------
-- "<association>/<kind>/<record>/<stamp>_<name>": written (never overwritten), read and signed
-- only by the treasurers and administrators of the association that begins the path.

create policy financial_governance_documents_select on storage.objects for select
  to authenticated
  using (bucket_id = 'financial-governance-documents'
         and (storage.foldername(name))[1] = (select kelmar.governance_association())::text);
create policy financial_governance_documents_insert on storage.objects for insert
  to authenticated
  with check (bucket_id = 'financial-governance-documents'
              and (storage.foldername(name))[1] = (select kelmar.governance_association())::text
              and (select kelmar.caller_can_write()));
