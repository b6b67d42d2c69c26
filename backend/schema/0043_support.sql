-- Support desk: tickets between an association's users and platform staff, their conversation,
-- timeline and files, and the staff's canned replies.
--
-- Who may do what, on the server whatever the client sends:
-- - Every user of an association reads all its tickets, messages (never internal notes), events
--   (never those of internal notes) and attachments; active staff read everything.
-- - A customer opens tickets only for their own association, as themselves, waiting for support;
--   writes messages only as themselves, never internal, never as staff, never on a closed
--   ticket; changes a status only to "closed" (a ticket not closed) or to "reopened" (a resolved
--   one), the reply's own status being set here; rates 1-5 a resolved or closed ticket; never
--   touches priority, escalation, assignment or response times.
-- - Staff reply, annotate, re-status, re-prioritise and escalate every ticket, and claim only for
--   themselves.
-- - Times, senders and requesters are the server's. A reply moves the ticket here, in the same
--   transaction as the message, so the ticket never shows a reply without its status.
-- - Notices to staff (in-app and mail) come from the triggers below: a customer cannot read the
--   staff rows the notices go to.
-- No realtime: the desk polls.

-- Value sets ------------------------------------------------------------------------------------

create or replace function kelmar.support_status_ok(p text) returns boolean
language sql immutable set search_path = '' as $$
  select p in ('open', 'assigned', 'in_progress', 'waiting_for_customer', 'waiting_for_support',
               'waiting_internal', 'resolved', 'closed', 'reopened')
$$;

create or replace function kelmar.support_category_ok(p text) returns boolean
language sql immutable set search_path = '' as $$
  select p in ('billing', 'subscription', 'meetings', 'live_meetings', 'finance',
               'financial_reports', 'dues', 'voting', 'members', 'documents', 'notifications',
               'automation', 'authentication', 'account', 'association', 'mobile_app', 'desktop',
               'bug_report', 'feature_request', 'other')
$$;

create or replace function kelmar.support_module_ok(p text) returns boolean
language sql immutable set search_path = '' as $$
  select p in ('Billing', 'Subscription', 'Meetings', 'Live Meetings', 'Finance',
               'Financial Reports', 'Dues', 'Voting', 'Members', 'Documents', 'Notifications',
               'Automation', 'Authentication', 'Account', 'Association', 'Mobile App', 'Desktop',
               'Bug Report', 'Feature Request', 'Other')
$$;

-- Tables ----------------------------------------------------------------------------------------

create sequence kelmar.support_ticket_number_seq;

create table public.support_tickets (
  id uuid primary key default gen_random_uuid(),
  ticket_number text not null,
  association_id uuid not null,
  -- Null once the requester's login is deleted; the requester's name and address stay.
  created_by_user_id uuid,
  requester_name text,
  requester_email text,
  requester_role text,
  subject text not null,
  category text,
  priority text not null default 'normal',
  related_module text,
  status text default 'waiting_for_support',
  escalation_type text,
  assigned_super_admin_id uuid,
  first_response_at timestamptz,
  resolved_at timestamptz,
  closed_at timestamptz,
  last_message_at timestamptz,
  satisfaction_rating integer,
  satisfaction_feedback text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint support_tickets_ticket_number_key unique (ticket_number),
  constraint support_tickets_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint support_tickets_created_by_user_id_fkey foreign key (created_by_user_id)
    references public.users (id) on delete set null,
  constraint support_tickets_assigned_super_admin_id_fkey foreign key (assigned_super_admin_id)
    references public.super_admins (id) on delete set null,
  constraint support_tickets_ticket_number_check check (ticket_number ~ '^TCK-[0-9]{1,20}$'),
  constraint support_tickets_status_check check (kelmar.support_status_ok(status)),
  constraint support_tickets_priority_check
    check (priority in ('low', 'normal', 'high', 'critical')),
  constraint support_tickets_category_check check (kelmar.support_category_ok(category)),
  constraint support_tickets_related_module_check check (kelmar.support_module_ok(related_module)),
  constraint support_tickets_escalation_type_check
    check (escalation_type in ('technical', 'billing', 'security', 'platform', 'finance', 'bug',
                               'critical_incident', 'feature_request')),
  constraint support_tickets_satisfaction_rating_check check (satisfaction_rating between 1 and 5),
  constraint support_tickets_sizes check (
    length(btrim(subject)) between 1 and 300
    and coalesce(length(requester_name), 0) <= 300 and coalesce(length(requester_email), 0) <= 320
    and coalesce(length(requester_role), 0) <= 64
    and coalesce(length(satisfaction_feedback), 0) <= 5000)
);
-- The queues' order (latest message first, empty last), per association and over all.
create index support_tickets_association_last_message_idx
  on public.support_tickets (association_id, last_message_at desc nulls last);
create index support_tickets_last_message_idx
  on public.support_tickets (last_message_at desc nulls last);
create index support_tickets_created_by_idx on public.support_tickets (created_by_user_id);
create index support_tickets_assigned_idx on public.support_tickets (assigned_super_admin_id);

create table public.support_ticket_messages (
  id uuid primary key default gen_random_uuid(),
  ticket_id uuid not null,
  association_id uuid,
  sender_user_id uuid,
  sender_super_admin_id uuid,
  sender_name text,
  sender_role text not null,
  message text not null,
  is_internal_note boolean default false,
  delivery_status text default 'sent',
  read_at timestamptz,
  created_at timestamptz not null default now(),
  constraint support_ticket_messages_ticket_id_fkey foreign key (ticket_id)
    references public.support_tickets (id) on delete cascade,
  constraint support_ticket_messages_sender_user_id_fkey foreign key (sender_user_id)
    references public.users (id) on delete set null,
  constraint support_ticket_messages_sender_super_admin_id_fkey foreign key (sender_super_admin_id)
    references public.super_admins (id) on delete set null,
  constraint support_ticket_messages_delivery_status_check check (delivery_status = 'sent'),
  constraint support_ticket_messages_sizes check (
    length(btrim(message)) between 1 and 10000 and coalesce(length(sender_name), 0) <= 300
    and length(sender_role) between 1 and 64)
);
create index support_ticket_messages_ticket_created_idx
  on public.support_ticket_messages (ticket_id, created_at desc);
-- The two unread counts: staff messages an association has not read, customer messages staff
-- have not read.
create index support_ticket_messages_unread_by_customer_idx
  on public.support_ticket_messages (ticket_id)
  where read_at is null and sender_role = 'super_admin' and is_internal_note is not true;
create index support_ticket_messages_unread_by_staff_idx
  on public.support_ticket_messages (id)
  where read_at is null and sender_role <> 'super_admin';
create index support_ticket_messages_sender_user_idx
  on public.support_ticket_messages (sender_user_id);

create table public.support_ticket_events (
  id uuid primary key default gen_random_uuid(),
  ticket_id uuid not null,
  association_id uuid,
  event_type text not null,
  title text,
  description text,
  created_at timestamptz not null default now(),
  constraint support_ticket_events_ticket_id_fkey foreign key (ticket_id)
    references public.support_tickets (id) on delete cascade,
  constraint support_ticket_events_event_type_check
    check (event_type in ('ticket_created', 'reply_sent', 'internal_note', 'status_changed',
                          'priority_changed', 'escalated', 'assigned', 'attachment_uploaded',
                          'rating_submitted')),
  constraint support_ticket_events_sizes check (
    coalesce(length(title), 0) <= 300 and coalesce(length(description), 0) <= 2000)
);
create index support_ticket_events_ticket_created_idx
  on public.support_ticket_events (ticket_id, created_at desc);

create table public.support_ticket_attachments (
  id uuid primary key default gen_random_uuid(),
  ticket_id uuid not null,
  message_id uuid,
  association_id uuid,
  -- The uploader's login (staff have no users row).
  uploaded_by_user_id uuid,
  file_name text not null,
  file_type text,
  file_size bigint not null default 0,
  storage_bucket text not null default 'support-ticket-attachments',
  storage_path text not null,
  created_at timestamptz not null default now(),
  constraint support_ticket_attachments_ticket_id_fkey foreign key (ticket_id)
    references public.support_tickets (id) on delete cascade,
  constraint support_ticket_attachments_message_id_fkey foreign key (message_id)
    references public.support_ticket_messages (id) on delete set null,
  constraint support_ticket_attachments_uploaded_by_user_id_fkey foreign key (uploaded_by_user_id)
    references auth.users (id) on delete set null,
  constraint support_ticket_attachments_bucket_check
    check (storage_bucket = 'support-ticket-attachments'),
  constraint support_ticket_attachments_file_size_check check (file_size >= 0),
  constraint support_ticket_attachments_sizes check (
    length(file_name) between 1 and 255 and coalesce(length(file_type), 0) <= 255
    and length(storage_path) <= 1024)
);
create index support_ticket_attachments_ticket_created_idx
  on public.support_ticket_attachments (ticket_id, created_at desc);

create table public.support_canned_responses (
  id uuid primary key default gen_random_uuid(),
  title text,
  category text,
  body text,
  is_active boolean default true,
  created_at timestamptz not null default now()
);

-- Helpers ---------------------------------------------------------------------------------------

-- The caller's active staff row, or null.
create or replace function kelmar.my_staff_id() returns uuid
language sql stable security definer set search_path = '' as $$
  select s.id from public.super_admins s
  where s.auth_user_id = auth.uid() and s.is_active
    and lower(btrim(coalesce(s.status, 'active'))) = 'active'
$$;

-- Whether the caller may read ticket `t`: a user of its association, or active staff.
create or replace function kelmar.can_read_support_ticket(t uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_staff()
         or coalesce((select kelmar.is_member_of(x.association_id)
                      from public.support_tickets x where x.id = t), false)
$$;

-- How a customer is named on the desk: first and last name, else the e-mail.
create or replace function kelmar.support_user_name(u public.users) returns text
language sql stable set search_path = '' as $$
  select coalesce(nullif(btrim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), ''),
                  btrim(coalesce(u.email, '')))
$$;

-- The label rule of the screens: "waiting_for_support" reads "Waiting For Support".
create or replace function kelmar.support_human(p text) returns text
language sql immutable set search_path = '' as $$
  select coalesce(nullif(
    (select string_agg(case when w = '' then ''
                            else upper(left(w, 1)) || lower(substr(w, 2)) end, ' ' order by i)
     from unnest(string_to_array(btrim(replace(coalesce(p, ''), '_', ' ')), ' '))
          with ordinality as x(w, i)), ''), 'Unknown')
$$;

create or replace function kelmar.html_escape(p text) returns text
language sql immutable set search_path = '' as $$
  select replace(replace(replace(replace(replace(coalesce(p, ''), '&', '&amp;'), '<', '&lt;'),
                                 '>', '&gt;'), '"', '&quot;'), '''', '&#39;')
$$;

-- The mail body of a support notice, with the title and message shown as text.
create or replace function kelmar.support_mail_html(p_title text, p_message text) returns text
language sql immutable set search_path = '' as $$
  select '<div style="font-family:Arial,sans-serif;font-size:15px;line-height:1.6;color:#172033">'
         || '<h2 style="margin:0 0 12px;color:#0f3d7a">' || kelmar.html_escape(p_title) || '</h2>'
         || '<p>' || kelmar.html_escape(p_message) || '</p>'
         || '<p style="color:#64748b;font-size:13px">'
         || 'Open Kelmar to continue this support conversation.</p></div>'
$$;

-- One support mail into the outbox and the mail log: the text as body, the HTML in the payload.
create or replace function kelmar.send_support_mail(p_to text, p_subject text, p_text text,
                                                    p_sender uuid)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_subject text := btrim(regexp_replace(coalesce(p_subject, ''), '[\r\n]+', ' ', 'g'));
begin
  if btrim(coalesce(p_to, '')) = '' then
    return;
  end if;
  perform kelmar.send_logged_mail(
    btrim(p_to), v_subject, coalesce(p_text, ''), null, 'support',
    jsonb_build_object('from_name', 'Kelmar Support', 'text', coalesce(p_text, ''),
                       'html', kelmar.support_mail_html(v_subject, p_text),
                       'sender', p_sender));
end
$$;

-- A notice and a mail to every active staff member.
create or replace function kelmar.notify_support_staff(p_title text, p_message text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  s record;
begin
  for s in select x.auth_user_id, x.email from public.super_admins x
           where x.is_active and lower(btrim(coalesce(x.status, 'active'))) = 'active'
           order by x.created_at, x.id loop
    insert into public.notifications (user_id, association_id, type, title, message, data,
                                      action_type)
    values (s.auth_user_id, null, 'support_ticket', p_title, p_message,
            '{"source": "support_help_desk"}', 'support');
    perform kelmar.send_support_mail(s.email, p_title, p_message, null);
  end loop;
end
$$;

revoke execute on function kelmar.support_status_ok(text), kelmar.support_category_ok(text),
  kelmar.support_module_ok(text), kelmar.my_staff_id(), kelmar.can_read_support_ticket(uuid),
  kelmar.support_user_name(public.users), kelmar.support_human(text), kelmar.html_escape(text),
  kelmar.support_mail_html(text, text), kelmar.send_support_mail(text, text, text, uuid),
  kelmar.notify_support_staff(text, text) from public;
grant execute on function kelmar.support_status_ok(text), kelmar.support_category_ok(text),
  kelmar.support_module_ok(text), kelmar.my_staff_id(), kelmar.can_read_support_ticket(uuid),
  kelmar.support_human(text), kelmar.notify_support_staff(text, text),
  kelmar.support_user_name(public.users) to anon, authenticated, service_role;
grant execute on function kelmar.send_support_mail(text, text, text, uuid),
  kelmar.support_mail_html(text, text) to service_role;

-- Tickets ---------------------------------------------------------------------------------------

alter table public.support_tickets enable row level security;

create policy support_tickets_select_members on public.support_tickets for select
  to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id())));
create policy support_tickets_select_staff on public.support_tickets for select
  to authenticated using ((select kelmar.is_staff()));

create policy support_tickets_insert_customer on public.support_tickets for insert
  to authenticated with check (
    created_by_user_id = auth.uid()
    and association_id = kelmar.my_association_id()
    and kelmar.is_member_of(association_id)
    and status = 'waiting_for_support');

create policy support_tickets_update_members on public.support_tickets for update
  to authenticated
  using (association_id = (select kelmar.my_association_id())
         and (select kelmar.is_member_of(kelmar.my_association_id())))
  with check (kelmar.is_member_of(association_id));
create policy support_tickets_update_staff on public.support_tickets for update
  to authenticated using ((select kelmar.is_staff())) with check ((select kelmar.is_staff()));

-- A new ticket as the server sees it: requester from the caller's own row, nothing decided yet.
create or replace function kelmar.support_tickets_before_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_user public.users;
begin
  if kelmar.is_client_request() then
    select * into v_user from public.users where id = auth.uid();
    new.requester_name := kelmar.support_user_name(v_user);
    new.requester_email := btrim(coalesce(v_user.email, ''));
    new.requester_role := coalesce(nullif(btrim(coalesce(v_user.role_slug, '')), ''), 'member');
    new.subject := btrim(new.subject);
    new.escalation_type := null;
    new.assigned_super_admin_id := null;
    new.first_response_at := null;
    new.resolved_at := null;
    new.closed_at := null;
    new.satisfaction_rating := null;
    new.satisfaction_feedback := null;
    new.last_message_at := now();
    new.created_at := now();
  end if;
  new.updated_at := now();
  return new;
end
$$;

-- What each side may change, and the times stamped here rather than taken from the client.
create or replace function kelmar.support_tickets_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_staff uuid;
  v_changed text[];
begin
  new.updated_at := now();
  if not kelmar.is_client_request() then
    return new;
  end if;
  v_staff := kelmar.my_staff_id();
  -- Writing a time means "now"; a first response is stamped once.
  if new.first_response_at is distinct from old.first_response_at then
    new.first_response_at := coalesce(old.first_response_at, now());
  end if;
  if new.resolved_at is distinct from old.resolved_at then
    new.resolved_at := case when new.resolved_at is null then null else now() end;
  end if;
  if new.closed_at is distinct from old.closed_at then
    new.closed_at := case when new.closed_at is null then null else now() end;
  end if;
  if new.last_message_at is distinct from old.last_message_at then
    new.last_message_at := now();
  end if;
  if v_staff is null then
    -- A reply's status and time come from the message; the client's echo of them is ignored.
    new.last_message_at := old.last_message_at;
    if new.status is distinct from old.status
       and new.status is not distinct from 'waiting_for_support' then
      new.status := old.status;
    end if;
    if new.resolved_at is distinct from old.resolved_at then
      new.resolved_at := old.resolved_at;
    end if;
  end if;
  v_changed := array_remove(kelmar.changed_columns(to_jsonb(old), to_jsonb(new)), 'updated_at');
  if v_staff is not null then
    if not v_changed <@ array['status', 'priority', 'escalation_type', 'assigned_super_admin_id',
                              'first_response_at', 'resolved_at', 'closed_at',
                              'last_message_at'] then
      raise exception 'these ticket columns are not changed here' using errcode = '42501';
    end if;
    if 'assigned_super_admin_id' = any (v_changed)
       and new.assigned_super_admin_id is distinct from v_staff then
      raise exception 'staff claim tickets only for themselves' using errcode = '42501';
    end if;
    return new;
  end if;
  if not v_changed <@ array['status', 'closed_at', 'satisfaction_rating',
                            'satisfaction_feedback'] then
    raise exception 'only support staff change this' using errcode = '42501';
  end if;
  if 'status' = any (v_changed)
     and not ((new.status = 'closed' and old.status is distinct from 'closed')
              or (new.status = 'reopened' and old.status = 'resolved')) then
    raise exception 'this status is not yours to set' using errcode = '42501';
  end if;
  if 'closed_at' = any (v_changed)
     and not ((new.status = 'closed' and new.closed_at is not null)
              or (new.status = 'reopened' and new.closed_at is null)) then
    raise exception 'the closing time follows the status' using errcode = '42501';
  end if;
  if ('satisfaction_rating' = any (v_changed) or 'satisfaction_feedback' = any (v_changed))
     and (coalesce(old.status, '') not in ('resolved', 'closed') or new.satisfaction_rating is null
          or new.satisfaction_feedback is not null) then
    raise exception 'only a resolved or closed ticket is rated' using errcode = '42501';
  end if;
  return new;
end
$$;

-- Staff hear of a new ticket and of a customer's status change.
create or replace function kelmar.support_tickets_notify() returns trigger
language plpgsql set search_path = '' as $$
begin
  if not kelmar.is_client_request() then
    return null;
  end if;
  if tg_op = 'INSERT' then
    perform kelmar.notify_support_staff(
      'New support ticket',
      coalesce(new.requester_name, '') || ' opened ' || new.ticket_number || ': ' || new.subject);
  elsif kelmar.my_staff_id() is null and new.status is distinct from old.status then
    perform kelmar.notify_support_staff(
      'Support ticket updated',
      new.ticket_number || ' is now ' || kelmar.support_human(new.status) || '.');
  end if;
  return null;
end
$$;

create trigger support_tickets_10_before_insert before insert on public.support_tickets
  for each row execute function kelmar.support_tickets_before_insert();
create trigger support_tickets_20_guard before update on public.support_tickets
  for each row execute function kelmar.support_tickets_guard();
create trigger support_tickets_30_notify after insert or update on public.support_tickets
  for each row execute function kelmar.support_tickets_notify();

revoke all on public.support_tickets from anon, authenticated;
grant select on public.support_tickets to authenticated;
grant insert (ticket_number, association_id, created_by_user_id, requester_name, requester_email,
              requester_role, subject, category, priority, related_module, status,
              last_message_at)
  on public.support_tickets to authenticated;
grant update (status, priority, escalation_type, assigned_super_admin_id, first_response_at,
              resolved_at, closed_at, last_message_at, satisfaction_rating,
              satisfaction_feedback)
  on public.support_tickets to authenticated;
grant select, insert, update, delete on public.support_tickets to service_role;
select kelmar.restrict_writes_to_open_associations('public.support_tickets');

-- Messages --------------------------------------------------------------------------------------

alter table public.support_ticket_messages enable row level security;

create policy support_ticket_messages_select_members on public.support_ticket_messages
  for select to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id()))
    and is_internal_note is not true);
create policy support_ticket_messages_select_staff on public.support_ticket_messages
  for select to authenticated using ((select kelmar.is_staff()));

create policy support_ticket_messages_insert_customer on public.support_ticket_messages
  for insert to authenticated with check (
    sender_user_id = auth.uid() and sender_super_admin_id is null
    and sender_role <> 'super_admin' and is_internal_note is not true
    and exists (select 1 from public.support_tickets t
                where t.id = ticket_id and t.status is distinct from 'closed'
                  and kelmar.is_member_of(t.association_id)));
create policy support_ticket_messages_insert_staff on public.support_ticket_messages
  for insert to authenticated with check (
    sender_super_admin_id = kelmar.my_staff_id() and sender_user_id is null
    and sender_role = 'super_admin'
    and exists (select 1 from public.support_tickets t where t.id = ticket_id));

-- The sender, association and times are the server's.
create or replace function kelmar.support_ticket_messages_before_insert() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_user public.users;
  v_staff public.super_admins;
begin
  select t.association_id into new.association_id
  from public.support_tickets t where t.id = new.ticket_id;
  if kelmar.is_client_request() then
    new.message := btrim(new.message);
    new.delivery_status := 'sent';
    new.read_at := null;
    new.created_at := now();
    if new.sender_super_admin_id is not null then
      select * into v_staff from public.super_admins where id = new.sender_super_admin_id;
      new.sender_name := coalesce(nullif(btrim(coalesce(v_staff.display_name, '')), ''),
                                  v_staff.email);
    else
      if new.is_internal_note is true or new.sender_role = 'super_admin' then
        raise exception 'only support staff write notes and staff messages'
          using errcode = '42501';
      end if;
      select * into v_user from public.users where id = auth.uid();
      new.sender_name := kelmar.support_user_name(v_user);
      new.sender_role := coalesce(nullif(btrim(coalesce(v_user.role_slug, '')), ''), 'member');
      new.is_internal_note := false;
    end if;
  end if;
  return new;
end
$$;

-- A reply moves its ticket; a customer's reply also tells staff. A ticket's first message is
-- its description, told by the ticket's own notice. Runs as the owner: a customer may not set
-- "waiting_for_support" by hand.
create or replace function kelmar.support_apply_reply(p_message uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_message public.support_ticket_messages;
  v_ticket public.support_tickets;
begin
  select * into v_message from public.support_ticket_messages where id = p_message;
  if v_message.id is null or v_message.is_internal_note is true then
    return;
  end if;
  if not exists (select 1 from public.support_ticket_messages m
                 where m.ticket_id = v_message.ticket_id and m.id <> v_message.id) then
    return;
  end if;
  select * into v_ticket from public.support_tickets where id = v_message.ticket_id;
  if v_message.sender_role = 'super_admin' then
    update public.support_tickets
       set status = 'waiting_for_customer', last_message_at = now(),
           first_response_at = coalesce(first_response_at, now())
     where id = v_ticket.id;
  else
    update public.support_tickets
       set status = 'waiting_for_support', last_message_at = now()
     where id = v_ticket.id;
    perform kelmar.notify_support_staff(
      'Customer replied',
      coalesce(v_message.sender_name, '') || ' replied to ' || v_ticket.ticket_number || '.');
  end if;
end
$$;
revoke execute on function kelmar.support_apply_reply(uuid) from public;
grant execute on function kelmar.support_apply_reply(uuid) to authenticated, service_role;

create or replace function kelmar.support_ticket_messages_after_insert() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    perform kelmar.support_apply_reply(new.id);
  end if;
  return null;
end
$$;

create trigger support_ticket_messages_10_before_insert before insert
  on public.support_ticket_messages
  for each row execute function kelmar.support_ticket_messages_before_insert();
create trigger support_ticket_messages_20_after_insert after insert
  on public.support_ticket_messages
  for each row execute function kelmar.support_ticket_messages_after_insert();

revoke all on public.support_ticket_messages from anon, authenticated;
grant select on public.support_ticket_messages to authenticated;
grant insert (ticket_id, association_id, sender_user_id, sender_super_admin_id, sender_name,
              sender_role, message, is_internal_note, delivery_status)
  on public.support_ticket_messages to authenticated;
grant select, insert, update, delete on public.support_ticket_messages to service_role;
select kelmar.restrict_writes_to_open_associations('public.support_ticket_messages');

-- Events ----------------------------------------------------------------------------------------

alter table public.support_ticket_events enable row level security;

create policy support_ticket_events_select_members on public.support_ticket_events
  for select to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id()))
    and event_type <> 'internal_note');
create policy support_ticket_events_select_staff on public.support_ticket_events
  for select to authenticated using ((select kelmar.is_staff()));

-- Customers write the events of their own actions only.
create policy support_ticket_events_insert_customer on public.support_ticket_events
  for insert to authenticated with check (
    event_type in ('ticket_created', 'reply_sent', 'status_changed', 'attachment_uploaded',
                   'rating_submitted')
    and exists (select 1 from public.support_tickets t
                where t.id = ticket_id and kelmar.is_member_of(t.association_id)));
create policy support_ticket_events_insert_staff on public.support_ticket_events
  for insert to authenticated with check (
    (select kelmar.is_staff()) and exists (select 1 from public.support_tickets t
                                           where t.id = ticket_id));

-- An event's or attachment's association is its ticket's; its time is the server's.
create or replace function kelmar.support_ticket_child_before_insert() returns trigger
language plpgsql set search_path = '' as $$
begin
  select t.association_id into new.association_id
  from public.support_tickets t where t.id = new.ticket_id;
  if kelmar.is_client_request() then
    new.created_at := now();
  end if;
  return new;
end
$$;
create trigger support_ticket_events_10_before_insert before insert
  on public.support_ticket_events
  for each row execute function kelmar.support_ticket_child_before_insert();

revoke all on public.support_ticket_events from anon, authenticated;
grant select on public.support_ticket_events to authenticated;
grant insert (ticket_id, association_id, event_type, title, description)
  on public.support_ticket_events to authenticated;
grant select, insert, update, delete on public.support_ticket_events to service_role;
select kelmar.restrict_writes_to_open_associations('public.support_ticket_events');

-- Attachments -----------------------------------------------------------------------------------

alter table public.support_ticket_attachments enable row level security;

create policy support_ticket_attachments_select_members on public.support_ticket_attachments
  for select to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id())));
create policy support_ticket_attachments_select_staff on public.support_ticket_attachments
  for select to authenticated using ((select kelmar.is_staff()));

-- A row names a stored object under its own ticket's folder.
create or replace function kelmar.support_attachment_target_ok(p_ticket uuid, p_path text)
returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.support_tickets t
    join storage.objects o on o.bucket_id = 'support-ticket-attachments' and o.name = p_path
    where t.id = p_ticket
      and array_length(storage.foldername(p_path), 1) = 2
      and (storage.foldername(p_path))[1] = t.association_id::text
      and (storage.foldername(p_path))[2] = t.id::text)
$$;

create policy support_ticket_attachments_insert on public.support_ticket_attachments
  for insert to authenticated with check (
    uploaded_by_user_id = auth.uid() and message_id is null
    and kelmar.can_read_support_ticket(ticket_id)
    and kelmar.support_attachment_target_ok(ticket_id, storage_path));

create trigger support_ticket_attachments_10_before_insert before insert
  on public.support_ticket_attachments
  for each row execute function kelmar.support_ticket_child_before_insert();

revoke all on public.support_ticket_attachments from anon, authenticated;
grant select on public.support_ticket_attachments to authenticated;
grant insert (ticket_id, association_id, uploaded_by_user_id, file_name, file_type, file_size,
              storage_bucket, storage_path)
  on public.support_ticket_attachments to authenticated;
grant select, insert, update, delete on public.support_ticket_attachments to service_role;
select kelmar.restrict_writes_to_open_associations('public.support_ticket_attachments');

-- Canned responses ------------------------------------------------------------------------------

alter table public.support_canned_responses enable row level security;
create policy support_canned_responses_select_staff on public.support_canned_responses
  for select to authenticated using ((select kelmar.is_staff()));
revoke all on public.support_canned_responses from anon, authenticated;
grant select on public.support_canned_responses to authenticated;
grant select, insert, update, delete on public.support_canned_responses to service_role;

revoke execute on function kelmar.support_tickets_before_insert(),
  kelmar.support_tickets_guard(), kelmar.support_tickets_notify(),
  kelmar.support_ticket_messages_before_insert(), kelmar.support_ticket_messages_after_insert(),
  kelmar.support_ticket_child_before_insert(),
  kelmar.support_attachment_target_ok(uuid, text) from public;
grant execute on function kelmar.support_attachment_target_ok(uuid, text)
  to authenticated, service_role;

-- Files -----------------------------------------------------------------------------------------
-- <association id>/<ticket id>/<file>: written and read by whoever may read that ticket; an
-- upload never replaces an object and clients remove none.

create or replace function kelmar.support_object_readable(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 2
      and coalesce(storage.filename(p_name), '') <> ''
      and exists (select 1 from public.support_tickets t
                  where t.id::text = (storage.foldername(p_name))[2]
                    and t.association_id::text = (storage.foldername(p_name))[1]
                    and (kelmar.is_staff() or kelmar.is_member_of(t.association_id))),
    false)
$$;
revoke execute on function kelmar.support_object_readable(text) from public;
grant execute on function kelmar.support_object_readable(text) to authenticated, service_role;

update storage.buckets set public = false, updated_at = now()
 where id = 'support-ticket-attachments';

create policy support_attachments_bucket_select on storage.objects for select
  to authenticated using (
    bucket_id = 'support-ticket-attachments' and kelmar.support_object_readable(name));
create policy support_attachments_bucket_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'support-ticket-attachments' and kelmar.support_object_readable(name)
    and kelmar.caller_can_write());

-- Procedures ------------------------------------------------------------------------------------

-- "TCK-" and six digits from a sequence, skipping numbers already taken by a fallback.
create or replace function public.next_support_ticket_number() returns text
language plpgsql volatile security definer set search_path = '' as $$
declare
  v_number text;
begin
  loop
    v_number := 'TCK-' || lpad(nextval('kelmar.support_ticket_number_seq')::text, 6, '0');
    exit when not exists (select 1 from public.support_tickets where ticket_number = v_number);
  end loop;
  return v_number;
end
$$;

-- Stamps the other side's messages of a ticket the caller may read as read.
create or replace function public.mark_support_ticket_messages_read(target_ticket_id uuid)
returns void
language plpgsql volatile security definer set search_path = '' as $$
declare
  v_association uuid;
begin
  select t.association_id into v_association
  from public.support_tickets t where t.id = target_ticket_id;
  if v_association is null then
    raise exception 'ticket not found' using errcode = 'P0404';
  end if;
  if kelmar.is_staff() then
    update public.support_ticket_messages set read_at = now()
     where ticket_id = target_ticket_id and read_at is null and sender_role <> 'super_admin';
  elsif kelmar.is_member_of(v_association) then
    update public.support_ticket_messages set read_at = now()
     where ticket_id = target_ticket_id and read_at is null and sender_role = 'super_admin'
       and is_internal_note is not true;
  else
    raise exception 'not your ticket' using errcode = '42501';
  end if;
end
$$;

revoke execute on function public.next_support_ticket_number(),
  public.mark_support_ticket_messages_read(uuid) from public;
grant execute on function public.next_support_ticket_number(),
  public.mark_support_ticket_messages_read(uuid) to authenticated, service_role;

-- The mail function for staff: only to a ticket creator who accepts mail, from the escaped
-- template, at most 60 mails per caller and hour. Refusals carry P04xx codes.
create or replace function kelmar.support_notification_email(p_caller uuid, p_to text,
                                                             p_subject text, p_text text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_to text := lower(btrim(coalesce(p_to, '')));
begin
  if not kelmar.is_staff_user(p_caller) then
    raise exception 'Only support staff send support mail.' using errcode = 'P0403';
  end if;
  if v_to = '' or not exists (
       select 1 from public.users u
       join public.support_tickets t on t.created_by_user_id = u.id
       where lower(btrim(u.email)) = v_to and u.email_notifications is not false) then
    raise exception 'This address is not a support requester.' using errcode = 'P0403';
  end if;
  perform pg_advisory_xact_lock(hashtext('kelmar.support_mail'), hashtext(p_caller::text));
  if (select count(*) from public.email_logs e
      where e.kind = 'support' and e.payload ->> 'sender' = p_caller::text
        and e.created_at > now() - interval '1 hour') >= 60 then
    raise exception 'Too many support mails; try again later.' using errcode = 'P0429';
  end if;
  perform kelmar.send_support_mail(v_to, p_subject, p_text, p_caller);
end
$$;
revoke execute on function kelmar.support_notification_email(uuid, text, text, text) from public;
grant execute on function kelmar.support_notification_email(uuid, text, text, text)
  to service_role;

-- Staff tell a ticket's creator of a reply or a status change from the workspace.
insert into kelmar.client_notification_types (type) values ('support_ticket')
  on conflict do nothing;
